// The download of an update package into a private file of its work folder, verified from
// that file before it is handed on.
#include <memory>

#include "shell/facilities/updater/install.h"
#include "shell/facilities/updater/signature.h"
#include "shell/facilities/updater/update.h"

namespace shell::updater {

std::string download_file_name(const UpdateInfo& update) {
  return update.product_name + "-" + update.version + "-package";
}

void download_update(const UpdateInfo& update, DownloadChunkCallback on_download_chunk,
                     DownloadFinishedCallback on_download_finished, DownloadCallback done,
                     DownloadOptions options) {
  // The package goes to disk as it arrives, so that memory stays flat however large it is;
  // the file is private to this attempt and goes with its folder if the attempt fails.
  auto made =
      PackageFile::create(options.temp_dir, work_folder_prefix(update), download_file_name(update));
  if (!made) return done(made.error());
  auto package = std::make_shared<PackageFile>(std::move(made).value());

  HttpGet request;
  request.url = update.download_url.href();
  if (!has_header(update.transport.headers, "Accept")) {
    request.headers.push_back({"Accept", "application/octet-stream"});
  }
  request.max_body = options.max_bytes;
  request.keep_body = false;
  // The announced total, when the header reads as one number; the body is read to its end
  // whatever it says, and the bound applies to what arrives.
  auto total = std::make_shared<std::optional<uint64_t>>();
  // The body of a reply outside 2xx is not read.
  request.on_head = [total](const HttpReplyHead& head) {
    if (head.status < 200 || head.status > 299) return false;
    if (auto length = head.header("Content-Length")) *total = parse_content_length(*length);
    return true;
  };
  request.on_piece = [total, package, on_download_chunk = std::move(on_download_chunk)](
                         std::string_view piece) -> base::Result<void> {
    if (on_download_chunk) on_download_chunk(piece.size(), *total);
    return package->write(piece);
  };
  http_get(
      std::move(request), update.transport,
      [package, signature = update.signature, pubkey = update.pubkey, version = update.version,
       on_download_finished = std::move(on_download_finished), done = std::move(done),
       run_blocking = std::move(options.run_blocking)](base::Result<HttpReply> reply) mutable {
        if (!reply) return done(reply.error());
        long status = reply->head.status;
        if (status < 200 || status > 299) {
          return done(base::Error{"Download request failed with status: " + std::to_string(status) +
                                  " " + std::string(reason_phrase(status))});
        }
        if (auto closed = package->close(); !closed) return done(closed.error());
        if (on_download_finished) on_download_finished();
        // Verifying a large package takes a while: it runs where blocking work belongs.
        auto verify = [package, signature = std::move(signature), pubkey = std::move(pubkey),
                       version = std::move(version), done = std::move(done)] {
          auto verified = verify_update_file_signature(package->path(), signature, pubkey, version);
          if (!verified) return done(verified.error());
          done(std::move(*package));
        };
        if (run_blocking) return run_blocking(std::move(verify));
        verify();
      });
}

}  // namespace shell::updater
