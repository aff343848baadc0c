// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "network_wait.h"

namespace movra::publish {
namespace {

// Both ends need O_NONBLOCK: otherwise Wake would block on a full pipe, and Wait on a pipe it has
// just emptied. Close-on-exec keeps the pipe out of programs this process starts.
bool NonBlockingAndClosedOnExec(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

}  // namespace

NetworkWait::~NetworkWait() {
  if (m_read >= 0) ::close(m_read);
  if (m_write >= 0) ::close(m_write);
}

bool NetworkWait::Open(std::string* error) {
  int fds[2];
  if (::pipe(fds) != 0) {
    *error = std::string("cannot make the publisher's wake signal: ") + std::strerror(errno);
    return false;
  }
  // Stored before the set-up that may fail, so that the destructor closes both ends in that case
  // too.
  m_read = fds[0];
  m_write = fds[1];
  if (!NonBlockingAndClosedOnExec(m_read) || !NonBlockingAndClosedOnExec(m_write)) {
    *error = std::string("cannot set up the publisher's wake signal: ") + std::strerror(errno);
    return false;
  }
  return true;
}

void NetworkWait::Wake() {
  const char byte = 0;
  // EAGAIN: the pipe is full, so the signal is up already.
  while (::write(m_write, &byte, 1) < 0 && errno == EINTR) {
  }
}

WaitResult NetworkWait::Wait(int socket, bool forInput, bool forOutput, int timeoutMs) {
  pollfd fds[2] = {{m_read, POLLIN, 0}, {socket, 0, 0}};
  if (forInput) fds[1].events |= POLLIN;
  if (forOutput) fds[1].events |= POLLOUT;
  // A socket that is asked for nothing still counts, since poll reports its errors and hang-ups
  // regardless.
  const nfds_t count = socket >= 0 ? 2 : 1;
  WaitResult result;
  // EINTR: back to the caller, who waits again with what is left.
  if (::poll(fds, count, timeoutMs) <= 0) return result;
  if (fds[0].revents) {
    result.woken = true;
    char drain[64];
    // Takes back all the wakes raised so far as one. A short read or EAGAIN ends the loop: 70
    // bytes take reads of 64 and 6, and exactly 64 take a second read that finds nothing. A later
    // Wake leaves its byte for the next Wait.
    while (::read(m_read, drain, sizeof drain) == static_cast<ssize_t>(sizeof drain)) {
    }
  }
  if (count == 2) {
    result.readable = (fds[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
    result.writable = (fds[1].revents & POLLOUT) != 0;
  }
  return result;
}

int NetworkWait::ConnectError(int socket) {
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
  // Reading SO_ERROR also clears it, so a zero does not prove a connection: the error may have
  // been taken before. getpeername succeeds only when there is a peer.
  if (error != 0) return error;
  sockaddr_storage peer{};
  socklen_t peerSize = sizeof peer;
  return ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0 ? 0 : errno;
}

}  // namespace movra::publish
