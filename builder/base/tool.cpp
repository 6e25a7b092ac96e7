// Other programs the builder runs (osslsigncode): found on PATH, run with
// exactly their arguments (no shell), their output gathered.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/base.h"

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  for (size_t at = 0; at <= folders.size();) {
    size_t end = folders.find(':', at);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(at, end - at);
    std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

bool RunTool(const std::string& program, const std::vector<std::string>& args, const std::string& input,
             std::string& output, int& status) {
  int in[2], out[2];
  // The standard input is a socket, so that a program that ends without
  // reading it costs no SIGPIPE here.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0 || pipe2(out, O_CLOEXEC) != 0)
    return Fail(std::string("pipe: ") + std::strerror(errno));
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    // dup2 clears close-on-exec on the copies the program gets.
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (child < 0) {
    close(in[1]);
    close(out[0]);
    return Fail(std::string("fork: ") + std::strerror(errno));
  }
  // The standard input is small (a password): it fits the pipe.
  if (!input.empty()) send(in[1], input.data(), input.size(), MSG_NOSIGNAL);
  shutdown(in[1], SHUT_WR);
  close(in[1]);
  output.clear();
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) output.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int wstatus = 0;
  while (waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {}
  status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return true;
}
