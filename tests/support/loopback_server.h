#pragma once
// A scripted HTTP or HTTPS server on 127.0.0.1 for one test: tests/support/loopback_server.py
// run as a child process in a scratch folder of its own under TMPDIR, ended and removed with
// the object. The script (see the Python file) may be rewritten between requests.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testing_support {

class LoopbackServer {
 public:
  struct Request {
    std::string method;
    std::string path;
    std::string headers;  // "Name: value\r\n" lines
    std::string body;
  };

  // Starts the server with the script text; null when it did not come up.
  static std::unique_ptr<LoopbackServer> Start(const std::string& script, bool tls = false) {
    std::unique_ptr<LoopbackServer> server(new LoopbackServer());
    if (!server->Launch(script, tls)) return nullptr;
    return server;
  }

  ~LoopbackServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
  std::string Url() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
  }
  // The self-signed certificate of a TLS server.
  std::string Certificate() const { return (folder_ / "cert.pem").string(); }
  const std::filesystem::path& Folder() const { return folder_; }

  void SetScript(const std::string& script) {
    const std::filesystem::path next = folder_ / "script.next";
    std::ofstream(next) << script;
    std::filesystem::rename(next, folder_ / "script.json");
  }

  // The requests received so far, in order.
  std::vector<Request> Requests() const {
    std::vector<Request> requests;
    std::ifstream log(folder_ / "requests.log");
    std::string line;
    while (std::getline(log, line)) {
      std::vector<std::string> fields;
      std::stringstream split(line);
      std::string field;
      while (std::getline(split, field, '\t')) fields.push_back(field);
      if (fields.size() < 3) continue;
      fields.resize(4);
      requests.push_back({fields[0], fields[1], FromHex(fields[2]), FromHex(fields[3])});
    }
    return requests;
  }

 private:
  LoopbackServer() = default;

  static std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
      bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
  }

  bool Launch(const std::string& script, bool tls) {
    tls_ = tls;
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zanthelo-loopback-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return false;
    folder_ = pattern;
    SetScript(script);

    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = ZANTHELO_LOOPBACK_SERVER;
    const std::string script_path = (folder_ / "script.json").string();
    const std::string log_path = (folder_ / "requests.log").string();
    const std::string tls_dir = folder_.string();
    std::vector<const char*> argv = {"python3",           program.c_str(), "--script",
                                     script_path.c_str(), "--log",         log_path.c_str()};
    if (tls) {
      argv.push_back("--tls-dir");
      argv.push_back(tls_dir.c_str());
    }
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr,
                                     const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
      pid_ = -1;
      close(out[0]);
      return false;
    }
    // The first line says where it listens.
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(out[0]);
    if (line.rfind("PORT ", 0) != 0) return false;
    port_ = std::atoi(line.c_str() + 5);
    return port_ > 0;
  }

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int port_ = 0;
  bool tls_ = false;
};

}  // namespace testing_support
