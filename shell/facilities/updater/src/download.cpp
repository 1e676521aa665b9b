// The download of an update package into memory, verified before it is handed on.
#include <memory>

#include "shell/updater/signature.h"
#include "shell/updater/update.h"

namespace shell::updater {

void download_update(const UpdateInfo& update, DownloadChunkCallback on_download_chunk,
                     DownloadFinishedCallback on_download_finished, DownloadCallback done,
                     BlockingRunner run_blocking, uint64_t max_bytes) {
  HttpGet request;
  request.url = update.download_url.href();
  if (!has_header(update.transport.headers, "Accept")) {
    request.headers.push_back({"Accept", "application/octet-stream"});
  }
  request.max_body = max_bytes;
  // The announced total, when the header reads as one number; the body is read to its end
  // whatever it says, and the bound applies to what arrives.
  auto total = std::make_shared<std::optional<uint64_t>>();
  // The body of a reply outside 2xx is not read.
  request.on_head = [total](const HttpReplyHead& head) {
    if (head.status < 200 || head.status > 299) return false;
    if (auto length = head.header("Content-Length")) *total = parse_content_length(*length);
    return true;
  };
  request.on_piece = [total, on_download_chunk = std::move(on_download_chunk)](
                         std::string_view piece) -> base::Result<void> {
    if (on_download_chunk) on_download_chunk(piece.size(), *total);
    return base::ok();
  };
  http_get(
      std::move(request), update.transport,
      [signature = update.signature, pubkey = update.pubkey, version = update.version,
       on_download_finished = std::move(on_download_finished), done = std::move(done),
       run_blocking = std::move(run_blocking)](base::Result<HttpReply> reply) mutable {
        if (!reply) return done(reply.error());
        long status = reply->head.status;
        if (status < 200 || status > 299) {
          return done(base::Error{"Download request failed with status: " + std::to_string(status) +
                                  " " + std::string(reason_phrase(status))});
        }
        if (on_download_finished) on_download_finished();
        // Verifying a large package takes a while: it runs where blocking work belongs.
        auto bytes = std::make_shared<std::vector<uint8_t>>(std::move(reply->body));
        auto verify = [bytes, signature = std::move(signature), pubkey = std::move(pubkey),
                       version = std::move(version), done = std::move(done)] {
          auto verified = verify_update_signature(*bytes, signature, pubkey, version);
          if (!verified) return done(verified.error());
          done(std::move(*bytes));
        };
        if (run_blocking) return run_blocking(std::move(verify));
        verify();
      });
}

}  // namespace shell::updater
