// Scrapes an HTTP endpoint from N kept-alive connections at once and prints
// the latency of every scrape as one JSON object: the load of the serve
// benchmark, written against the same Beast the exporter uses so that both
// servers meet the same client.
//
//   scrape_load HOST PORT PATH CONNECTIONS SCRAPES [ACCEPT]
#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "io/number_text.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

struct Tally {
  std::vector<double> Micros;
  unsigned Errors = 0;
  std::size_t Bytes = 0;
};

void Scrape(const std::string& host, const std::string& port,
            const std::string& path, const std::string& accept, unsigned count,
            Tally* tally) {
  net::io_context context;
  tcp::resolver resolver(context);
  beast::tcp_stream stream(context);
  stream.connect(resolver.resolve(host, port));
  http::request<http::empty_body> request(http::verb::get, path, 11);
  request.set(http::field::host, host);
  if (!accept.empty()) request.set(http::field::accept, accept);
  beast::flat_buffer buffer;
  for (unsigned i = 0; i < count; ++i) {
    const auto start = std::chrono::steady_clock::now();
    http::response<http::string_body> response;
    beast::error_code ec;
    http::write(stream, request, ec);
    if (!ec) http::read(stream, buffer, response, ec);
    const auto end = std::chrono::steady_clock::now();
    if (ec || response.result() != http::status::ok) {
      ++tally->Errors;
      if (ec) return;
      continue;
    }
    tally->Bytes = response.body().size();
    tally->Micros.push_back(
        std::chrono::duration<double, std::micro>(end - start).count());
  }
}

int main(int argc, char** argv) {
  const std::optional<uint64_t> connections_given =
      argc < 6 ? std::nullopt : kovrel::ParseDigits(argv[4], 10, UINT32_MAX);
  const std::optional<uint64_t> scrapes_given =
      argc < 6 ? std::nullopt : kovrel::ParseDigits(argv[5], 10, UINT32_MAX);
  if (!connections_given || *connections_given == 0 || !scrapes_given) {
    std::fprintf(stderr,
                 "usage: scrape_load HOST PORT PATH CONNECTIONS SCRAPES "
                 "[ACCEPT]\n");
    return 2;
  }
  const unsigned connections = static_cast<unsigned>(*connections_given);
  const unsigned scrapes = static_cast<unsigned>(*scrapes_given);
  const std::string accept = argc > 6 ? argv[6] : "";
  std::vector<Tally> tallies(connections);
  std::vector<std::thread> threads;
  const auto start = std::chrono::steady_clock::now();
  for (unsigned i = 0; i < connections; ++i) {
    const unsigned share = scrapes / connections + (i < scrapes % connections);
    threads.emplace_back(Scrape, argv[1], argv[2], argv[3], accept, share,
                         &tallies[i]);
  }
  for (std::thread& thread : threads) thread.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  std::vector<double> all;
  unsigned errors = 0;
  std::size_t bytes = 0;
  for (const Tally& tally : tallies) {
    all.insert(all.end(), tally.Micros.begin(), tally.Micros.end());
    errors += tally.Errors;
    bytes = std::max(bytes, tally.Bytes);
  }
  std::sort(all.begin(), all.end());
  auto at = [&all](double q) {
    return all.empty() ? 0.0
                       : all[static_cast<std::size_t>(q * (all.size() - 1))];
  };
  std::printf(
      "{\"scrapes\": %zu, \"errors\": %u, \"seconds\": %.3f, \"bytes\": %zu, "
      "\"p50_us\": %.1f, \"p99_us\": %.1f, \"max_us\": %.1f}\n",
      all.size(), errors, seconds, bytes, at(0.5), at(0.99),
      all.empty() ? 0.0 : all.back());
  return errors == 0 ? 0 : 1;
}
