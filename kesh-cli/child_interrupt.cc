// Passing an interrupt on to the child, from a signal handler that does
// nothing but atomic loads and stores and kill().
#include "child_interrupt.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// Shared with the handler, which may run on any of kesh-cli's threads.
std::atomic<int> watchedChild{0};  // 0: no child to end
std::atomic<int> caughtSignal{0};  // the first signal caught
std::atomic<int> caughtCount{0};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

void endChild(int pid, bool forcefully) {
  if (pid > 0) ::kill(pid, forcefully ? SIGKILL : SIGTERM);
}

void onSignal(int sig) {
  int savedErrno = errno;
  int expected = 0;
  caughtSignal.compare_exchange_strong(expected, sig);
  int count = caughtCount.fetch_add(1) + 1;
  endChild(watchedChild.load(), count > 1);
  errno = savedErrno;
}

// A signal that kesh-cli was started ignoring (a background job of a script)
// stays ignored, for kesh-cli and its child alike.
void catchSignal(int sig, struct sigaction* previous) {
  ::sigaction(sig, nullptr, previous);
  if (previous->sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(sig, &action, previous);
}

}  // namespace

ChildInterrupt::ChildInterrupt() {
  watchedChild = 0;
  caughtSignal = 0;
  caughtCount = 0;
  catchSignal(SIGINT, &previousInt_);
  catchSignal(SIGTERM, &previousTerm_);
}

ChildInterrupt::~ChildInterrupt() {
  unwatch();
  ::sigaction(SIGINT, &previousInt_, nullptr);
  ::sigaction(SIGTERM, &previousTerm_, nullptr);
}

void ChildInterrupt::watch(int pid) {
  watchedChild = pid;
  // A signal caught before the child existed had nothing to end yet.
  if (int count = caughtCount.load()) endChild(pid, count > 1);
}

void ChildInterrupt::unwatch() { watchedChild = 0; }

int ChildInterrupt::caught() const { return caughtSignal.load(); }

std::thread ChildInterrupt::startSpared(std::function<void()> body) {
  sigset_t both;
  sigemptyset(&both);
  sigaddset(&both, SIGINT);
  sigaddset(&both, SIGTERM);
  // The new thread inherits the blocked mask; this one gets its own back.
  struct RestoredMask {
    sigset_t mask;
    ~RestoredMask() { ::pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } previous;
  ::pthread_sigmask(SIG_BLOCK, &both, &previous.mask);
  return std::thread(std::move(body));
}

void ChildInterrupt::endIfInterrupted() {
  int sig = caught();
  if (sig == 0) return;
  std::fflush(stdout);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
  std::_Exit(128 + sig);  // not reached unless the signal could not end the process
}
