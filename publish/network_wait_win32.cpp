// SPDX-License-Identifier: GPL-3.0-or-later
// Windows has no pipe that WSAPoll can watch: the wake signal is a pair of
// connected loopback TCP sockets, one byte sent on one end to wake the other.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "network_wait.h"

namespace movra::publish {
namespace {

std::string SocketError(const char* what) {
  return std::string(what) + ": Winsock error " + std::to_string(WSAGetLastError());
}

}  // namespace

NetworkWait::~NetworkWait() {
  if (m_read != INVALID_SOCKET) closesocket(static_cast<SOCKET>(m_read));
  if (m_write != INVALID_SOCKET) closesocket(static_cast<SOCKET>(m_write));
}

bool NetworkWait::Open(std::string* error) {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) {
    *error = SocketError("cannot make the publisher's wake signal");
    return false;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  SOCKET writer = INVALID_SOCKET, reader = INVALID_SOCKET;
  bool ok = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0 && listen(listener, 1) == 0;
  if (ok) {
    writer = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ok = writer != INVALID_SOCKET && connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  if (ok) {
    reader = accept(listener, nullptr, nullptr);
    ok = reader != INVALID_SOCKET;
  }
  if (ok) {
    u_long nonBlocking = 1;
    const BOOL noDelay = TRUE;  // a wake is one byte that must go at once
    ok = ioctlsocket(reader, FIONBIO, &nonBlocking) == 0 && ioctlsocket(writer, FIONBIO, &nonBlocking) == 0 &&
         setsockopt(writer, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay) == 0;
  }
  if (!ok) *error = SocketError("cannot set up the publisher's wake signal");
  closesocket(listener);
  m_read = reader;
  m_write = writer;
  return ok;
}

void NetworkWait::Wake() {
  const char byte = 0;
  // WSAEWOULDBLOCK: the pair's buffer is full, so the signal is up already.
  send(static_cast<SOCKET>(m_write), &byte, 1, 0);
}

WaitResult NetworkWait::Wait(int socket, bool forInput, bool forOutput, int timeoutMs) {
  WSAPOLLFD fds[2] = {};
  fds[0].fd = static_cast<SOCKET>(m_read);
  fds[0].events = POLLRDNORM;
  fds[1].fd = static_cast<SOCKET>(socket);
  if (forInput) fds[1].events |= POLLRDNORM;
  if (forOutput) fds[1].events |= POLLWRNORM;
  // An entry that asks for nothing may be refused (WSAEINVAL): the wait is
  // then on the signal alone, and the caller's deadline is near.
  const ULONG count = socket >= 0 && fds[1].events ? 2 : 1;
  // WSAPoll does not report a connect that fails (before Windows 10 2004):
  // a second at most, and libmosquitto's keepalive check gives it up.
  if (timeoutMs < 0 || timeoutMs > 1000) timeoutMs = 1000;
  WaitResult result;
  if (WSAPoll(fds, count, timeoutMs) <= 0) return result;
  if (fds[0].revents) {
    result.woken = true;
    char drain[64];
    while (recv(static_cast<SOCKET>(m_read), drain, sizeof drain, 0) == static_cast<int>(sizeof drain)) {
    }
  }
  if (count == 2) {
    result.readable = (fds[1].revents & (POLLRDNORM | POLLHUP | POLLERR | POLLNVAL)) != 0;
    result.writable = (fds[1].revents & POLLWRNORM) != 0;
  }
  return result;
}

int NetworkWait::ConnectError(int socket) {
  const auto s = static_cast<SOCKET>(socket);
  int error = 0;
  int size = sizeof error;
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0) return WSAGetLastError();
  if (error != 0) return error;
  sockaddr_storage peer{};
  int peerSize = sizeof peer;
  return getpeername(s, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0 ? 0 : WSAGetLastError();
}

}  // namespace movra::publish
