// The download of an update package into memory, verified before it is handed on.
#include "shell/updater/signature.h"
#include "shell/updater/update.h"

namespace shell::updater {

base::Result<std::vector<uint8_t>> download_update(
    const UpdateInfo& update, const DownloadChunkCallback& on_download_chunk,
    const DownloadFinishedCallback& on_download_finished, uint64_t max_bytes) {
  HttpGet request;
  request.url = update.download_url.href();
  if (!has_header(update.transport.headers, "Accept")) {
    request.headers.push_back({"Accept", "application/octet-stream"});
  }
  request.max_body = max_bytes;
  std::optional<uint64_t> total;
  // The body of a reply outside 2xx is not read.
  request.on_head = [&](const HttpReplyHead& head) {
    if (head.status < 200 || head.status > 299) return false;
    if (auto length = head.header("Content-Length")) total = parse_content_length(*length);
    return true;
  };
  request.on_piece = [&](std::string_view piece) {
    if (on_download_chunk) on_download_chunk(piece.size(), total);
  };
  auto reply = http_get(request, update.transport);
  if (!reply) return reply.error();
  long status = reply->head.status;
  if (status < 200 || status > 299) {
    return base::Error{"Download request failed with status: " + std::to_string(status) + " " +
                       std::string(reason_phrase(status))};
  }
  if (on_download_finished) on_download_finished();
  auto verified = verify_update_signature(reply->body, update.signature, update.pubkey);
  if (!verified) return verified.error();
  return std::move(reply->body);
}

}  // namespace shell::updater
