/*
 * Each call opens its own connection, writes one newline-ended JSON request, collects the reply
 * and closes the socket, so nothing is kept between calls. The askers cut the value out of the
 * reply by text search instead of parsing the JSON, and tellMpv looks for the success marker in
 * it.
 */
#include "mpv_ipc.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Escapes quotes and backslashes so that a word stays one JSON string: a"b becomes "a\"b".
std::string quoted(const std::string& word) {
    std::string out = "\"";
    for (char c : word) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

// Sends one request line and returns mpv's first answer line (empty when none came).
std::string exchange(const std::string& socketPath, const std::string& request) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        write(fd, request.data(), request.size()) == ssize_t(request.size())) {
        char buffer[512];
        ssize_t n;
        // mpv also sends events on the connection; the answer is the line with "error".
        while ((n = read(fd, buffer, sizeof buffer)) > 0) {
            answer.append(buffer, size_t(n));
            // The whole text is searched after every read because the key may arrive split over
            // two reads. The newline after it shows that the answer line is complete. Events read
            // earlier stay in the returned text, so callers must search it.
            const size_t at = answer.find("\"error\"");
            if (at != std::string::npos && answer.find('\n', at) != std::string::npos) break;
        }
    }
    close(fd);
    return answer;
}

}  // namespace

long long askMpv(const std::string& socketPath, const char* property) {
    const std::string answer =
        exchange(socketPath, std::string(R"({"command":["get_property",")") + property + "\"]}\n");
    const size_t at = answer.find("\"data\":");
    // Skips the seven characters of "data":, and atoll stops at the first non-digit, so
    // "data":12,"request_id":0 gives 12.
    return at == std::string::npos ? -1 : std::atoll(answer.c_str() + at + 7);
}

std::string askMpvJson(const std::string& socketPath, const char* property) {
    const std::string answer =
        exchange(socketPath, std::string(R"({"command":["get_property",")") + property + "\"]}\n");
    const size_t at = answer.find("\"data\":");
    if (at == std::string::npos) return {};
    // A plain value ends at the next comma or brace: {"data":2.5,"error":"success"} gives 2.5.
    const size_t end = answer.find_first_of(",}", at + 7);
    return answer.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
}

bool tellMpv(const std::string& socketPath, const std::vector<std::string>& words) {
    std::string request = R"({"command":[)";
    for (size_t i = 0; i < words.size(); ++i) request += (i ? "," : "") + quoted(words[i]);
    request += "]}\n";
    return exchange(socketPath, request).find("\"error\":\"success\"") != std::string::npos;
}
