// Black-box tests of add, install and list-pkgs in project folders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "manifest_lock.h"
#include "readable_wait.h"
#include "testing/run_cli.h"

using namespace clitest;
using nlohmann::ordered_json;

namespace {

const std::string kNotAProject = "not inside a KESH project (no kesh.json here)";

/// A project made by init in a temporary folder; commands run inside it.
class Project {
 public:
  explicit Project(const std::string& tpl) {
    EXPECT_EQ(runCli({"init", "p", "-t", tpl}, dir_.path()).status, 0);
  }
  RunResult run(const std::vector<std::string>& args) { return runCli(args, root()); }
  fs::path root() const { return dir_.path() / "p"; }
  std::string manifestText() const { return readFile(root() / "kesh.json"); }
  ordered_json manifest() const { return ordered_json::parse(manifestText()); }

 private:
  TempDir dir_;
};

std::string green(const std::string& text) { return "\x1b[38;5;46m" + text + "\n\x1b[0m"; }

std::string keptLine(const std::string& path, const std::string& package) {
  return "\x1b[38;5;226m  ~ Kept " + path + ": it differs from the text of package " + package +
         " (remove it to get the package's text)\x1b[0m\n";
}

/// The user every project below belongs to when the tests run as root: a
/// refusal for want of permission shows only to a user without root's rights.
constexpr uid_t kOwner = 65534;  // nobody
constexpr gid_t kOwnerGroup = 65534;

/// Gives the folder and all in it to the user kesh-cli runs as in runAsOwner.
void giveToOwner(const fs::path& folder) {
  if (::geteuid() != 0) return;
  ASSERT_EQ(::lchown(folder.c_str(), kOwner, kOwnerGroup), 0);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), kOwner, kOwnerGroup), 0);
  }
}

/// Runs kesh-cli as the owner of the project, who is not root.
RunResult runAsOwner(const std::vector<std::string>& args, const fs::path& cwd) {
  if (::geteuid() != 0) return runCli(args, cwd);
  std::vector<std::string> asOwner = {"--reuid=" + std::to_string(kOwner), "--regid=" + std::to_string(kOwnerGroup),
                                      "--clear-groups", KESH_CLI_PATH};
  asOwner.insert(asOwner.end(), args.begin(), args.end());
  return runProgram("/usr/bin/setpriv", asOwner, cwd);
}

/// Everything below folder, by path: each entry's kind, mode and file number
/// and its text or link target. A file replaced by a rename gets a new number.
using TreeState = std::map<std::string, std::string>;

TreeState treeState(const fs::path& folder) {
  TreeState state;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    std::string& described = state[entry.path().lexically_relative(folder).string()];
    described = fmt::format("mode {:o}, file {}", info.st_mode, info.st_ino);
    if (entry.is_symlink()) {
      described += ", -> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      described += ", text " + std::to_string(std::hash<std::string>()(readFile(entry.path())));
    }
  }
  return state;
}

/// The paths whose state differs between before and after, each with both states.
std::string changes(const TreeState& before, const TreeState& after) {
  std::string changed;
  TreeState all = before;
  all.insert(after.begin(), after.end());
  for (const auto& [path, unused] : all) {
    auto was = before.find(path), is = after.find(path);
    std::string from = was == before.end() ? "nothing" : was->second;
    std::string to = is == after.end() ? "nothing" : is->second;
    if (from != to) changed += path + ": " + from + " became " + to + "\n";
  }
  return changed;
}

/// Reads fd into *into until it holds needle or, for an empty needle, until
/// it ends; false when it ends short of the needle or timeout passes first.
bool readOutputUntil(int fd, std::string* into, const std::string& needle, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (needle.empty() || into->find(needle) == std::string::npos) {
    if (!waitReadable(fd, deadline)) return false;
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return n == 0 && needle.empty();
    into->append(buffer, static_cast<size_t>(n));
  }
  return true;
}

/// Loose bounds on how long a child takes to start and answer.
constexpr std::chrono::seconds kChildSlack{30};

/// Another program holding the manifest's lock, which is the lock on its
/// folder: flock running cat, which echoes a line only once the lock is
/// granted, and ends, freeing the lock, when its input closes.
class LockHolder {
 public:
  explicit LockHolder(const fs::path& folder) : child_(start(folder)) {
    std::string echoed;
    held_ =
        child_ && child_->writeInput("held\n") && readOutputUntil(child_->stdoutFd(), &echoed, "held\n", kChildSlack);
  }
  ~LockHolder() { release(); }
  bool held() const { return held_; }
  void release() {
    if (!child_) return;
    child_->closeInput();
    child_->wait();
    child_.reset();
  }

 private:
  static std::optional<ChildProcess> start(const fs::path& folder) {
    ChildOptions options;
    options.in = options.out = StreamMode::Pipe;
    std::string error;
    return ChildProcess::start({"flock", folder.string(), "cat"}, options, &error);
  }
  std::optional<ChildProcess> child_;
  bool held_ = false;
};

/// kesh-cli with args started in cwd, its output on a pipe read as it comes.
std::optional<ChildProcess> startCli(const std::vector<std::string>& args, const fs::path& cwd) {
  ChildOptions options;
  options.cwd = cwd.string();
  options.in = StreamMode::Null;
  options.out = StreamMode::Pipe;
  std::string error;
  return ChildProcess::start(argvUnderEnv(KESH_CLI_PATH, args, cwd, {}), options, &error);
}

/// add pid started in a basic project whose manifest another program holds
/// locked; its output is read as it comes.
class AddWhileLocked {
 public:
  ~AddWhileLocked() {
    if (add_) wait();
  }
  bool started() const { return add_.has_value(); }
  /// Reads add's output until it holds needle (until its end for an empty
  /// needle); false when timeout passes first.
  bool readUntil(const std::string& needle, std::chrono::milliseconds timeout) {
    return readOutputUntil(add_->stdoutFd(), &out_, needle, timeout);
  }
  std::chrono::steady_clock::duration elapsed() const { return std::chrono::steady_clock::now() - started_; }
  const std::string& out() const { return out_; }
  void releaseLock() { holder_.release(); }
  /// add's exit status, once the lock is released.
  int wait() {
    releaseLock();
    int status = add_->wait();
    add_.reset();
    return status;
  }
  /// What changed in the project since add started.
  std::string changed() const { return changes(before_, treeState(project_.root())); }
  const Project& project() const { return project_; }

 private:
  Project project_{"basic"};
  LockHolder holder_{project_.root()};
  TreeState before_ = treeState(project_.root());
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::optional<ChildProcess> add_ = holder_.held() ? startCli({"add", "pid"}, project_.root()) : std::nullopt;
  std::string out_;
};

std::string waitingLine() {
  return "\x1b[38;5;226m  ~ Waiting for kesh.json: another command holds its lock (up to " +
         std::to_string(kManifestLockWaitLimit.count()) + " s)\x1b[0m\n";
}

/// Waits until a file named name is renamed into folder (the way kesh-cli
/// replaces a file); watch has to be made before the writer starts.
class RenameWatch {
 public:
  explicit RenameWatch(const fs::path& folder) : fd_(::inotify_init1(IN_CLOEXEC)) {
    if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
  }
  ~RenameWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  RenameWatch(const RenameWatch&) = delete;
  RenameWatch& operator=(const RenameWatch&) = delete;

  /// True once name has been renamed into the folder; false when timeout passes first.
  bool waitFor(const std::string& name, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (fd_ >= 0) {
      if (!waitReadable(fd_, deadline)) return false;
      alignas(inotify_event) char buffer[4096];
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && name == event->name) return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return false;
  }

 private:
  int fd_;
};

/// kesh-cli started with its standard output on a pipe that is full before
/// it starts: it runs up to its first line of output and waits there, in the
/// middle of its command, until the test reads the pipe.
class HeldAtFirstLine {
 public:
  HeldAtFirstLine(const std::vector<std::string>& args, const fs::path& cwd) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    readEnd_ = ends[0];
    fill(ends[1]);
    std::vector<std::string> argv = argvUnderEnv(KESH_CLI_PATH, args, cwd, {});
    std::vector<char*> argvp;
    for (std::string& a : argv) argvp.push_back(a.data());
    argvp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    if (posix_spawn(&pid_, argvp[0], &actions, nullptr, argvp.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
  }
  ~HeldAtFirstLine() {
    if (pid_ > 0) wait();
    if (readEnd_ >= 0) ::close(readEnd_);
  }
  bool started() const { return pid_ > 0; }
  /// Lets the program go on: reads its output until it ends, then its exit status.
  int wait() {
    std::string all;
    readOutputUntil(readEnd_, &all, "", kChildSlack);
    out_ = all.substr(std::min(all.size(), filler_));
    int status = -1;
    if (::waitpid(std::exchange(pid_, -1), &status, 0) < 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
  /// What the program wrote, once it has ended.
  const std::string& out() const { return out_; }

 private:
  void fill(int writeEnd) {
    ::fcntl(writeEnd, F_SETFL, O_NONBLOCK);
    const std::string block(4096, '.');
    for (ssize_t n; (n = ::write(writeEnd, block.data(), block.size())) > 0;) filler_ += static_cast<size_t>(n);
    ::fcntl(writeEnd, F_SETFL, 0);  // the program's writes wait for room
  }
  int readEnd_ = -1;
  pid_t pid_ = -1;
  size_t filler_ = 0;
  std::string out_;
};

std::vector<std::string> keysOf(const ordered_json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

}  // namespace

TEST(Packages, AddWritesLibraryAndRewritesManifest) {
  Project p("basic");
  fs::remove(p.root() / "lib/cyber.kesh");
  RunResult r = p.run({"add", "CYBER"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, green("  + Added package CYBER -> lib/cyber.kesh"));
  std::string lib = readFile(p.root() / "lib/cyber.kesh");
  EXPECT_EQ(lib.rfind("; ==========", 0), 0u);
  EXPECT_EQ(lib.back(), ')');
  EXPECT_EQ(modeOf(p.root() / "lib/cyber.kesh"), 0644u);
  EXPECT_EQ(p.manifestText(),
            "{\n  \"name\": \"p\",\n  \"template\": \"basic\",\n  \"version\": \"1.0.0\",\n"
            "  \"main\": \"src/main.kesh\",\n  \"dependencies\": {\n    \"CYBER\": \"cyber.kesh\"\n  }\n}\n");

  Project pid("pid");
  ASSERT_EQ(pid.run({"add", "pid", "cyber"}).status, 0);
  EXPECT_NE(pid.manifestText().find("    \"cyber\": \"cyber.kesh\",\n    \"pid\": \"pid.kesh\"\n"), std::string::npos);
}

// Two adds at once each read the manifest, add their package and write it
// back: without taking turns, the later write drops the earlier's package.
TEST(Packages, AddsAtOnceKeepEveryDependency) {
  constexpr int kRounds = 20;
  Project p("blink");
  const std::string start = R"({"name": "p", "author": "me", "dependencies": {}})";
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    writeFile(p.root() / "kesh.json", start);
    RunResult cyber, pid;
    std::thread other([&] { cyber = p.run({"add", "cyber"}); });
    pid = p.run({"add", "pid"});
    other.join();
    EXPECT_EQ(cyber.status, 0) << cyber.out;
    EXPECT_EQ(pid.status, 0) << pid.out;
    ordered_json m = p.manifest();
    ASSERT_EQ(m["dependencies"], ordered_json::parse(R"({"cyber": "cyber.kesh", "pid": "pid.kesh"})"));
    ASSERT_EQ(m["author"], "me");
  }
}

// An add of several packages rewrites the manifest after each of them; an add
// that comes in between waits for all of them to be done, and both are kept.
// The first add is held in the middle (after its first package) by an output
// pipe that is full until the second has ended or says it waits.
TEST(Packages, AddBesideAnAddOfSeveralPackagesKeepsBoth) {
  Project p("basic");
  RenameWatch manifestReplaced(p.root());
  HeldAtFirstLine several({"add", "cyber", "pid"}, p.root());
  ASSERT_TRUE(several.started());
  ASSERT_TRUE(manifestReplaced.waitFor("kesh.json", kChildSlack)) << "the first package is recorded";

  std::optional<ChildProcess> other = startCli({"add", "CYBER"}, p.root());
  ASSERT_TRUE(other);
  std::string otherOut;
  bool waits = readOutputUntil(other->stdoutFd(), &otherOut, waitingLine(), kManifestLockNoticeDelay + kChildSlack);
  EXPECT_TRUE(waits) << otherOut;

  EXPECT_EQ(several.wait(), 0);
  EXPECT_EQ(several.out(),
            green("  + Added package cyber -> lib/cyber.kesh") + green("  + Added package pid -> lib/pid.kesh"));
  EXPECT_TRUE(readOutputUntil(other->stdoutFd(), &otherOut, "", kChildSlack));
  EXPECT_EQ(other->wait(), 0);
  EXPECT_EQ(otherOut, waitingLine() + green("  + Added package CYBER -> lib/cyber.kesh"));
  EXPECT_EQ(p.manifest()["dependencies"],
            ordered_json::parse(R"({"CYBER": "cyber.kesh", "cyber": "cyber.kesh", "pid": "pid.kesh"})"));
}

// kesh.json is the user's file too: add changes the dependencies and keeps
// every other key and the file's mode.
TEST(Packages, AddKeepsOtherKeysAndTheFileMode) {
  Project p("basic");
  writeFile(p.root() / "kesh.json",
            R"({"author": "me", "Main": "src/app.kesh", "board": {"type": "nano", "ports": [1, 2]}, "name": "p"})",
            fs::perms(0600));
  ASSERT_EQ(p.run({"add", "pid"}).status, 0);
  EXPECT_EQ(modeOf(p.root() / "kesh.json"), 0600u);
  ordered_json m = p.manifest();
  EXPECT_EQ(keysOf(m), (std::vector<std::string>{"name", "template", "version", "main", "dependencies", "author",
                                                 "board"}))
      << "a key read in another letter case is written as the field it fills";
  EXPECT_EQ(m["main"], "src/app.kesh");
  EXPECT_EQ(m["author"], "me");
  EXPECT_EQ(m["board"], ordered_json::parse(R"({"type": "nano", "ports": [1, 2]})"));
  EXPECT_EQ(m["dependencies"], ordered_json::parse(R"({"pid": "pid.kesh"})"));

  writeFile(p.root() / "kesh.json", R"({"name": "p"})", fs::perms(0664));
  ASSERT_EQ(p.run({"add", "cyber"}).status, 0);
  EXPECT_EQ(modeOf(p.root() / "kesh.json"), 0664u) << "the umask does not narrow a kept mode";
}

// lib holds the user's macros: a package file changed there stays, with a
// yellow line naming it, while a missing or unchanged one is written.
TEST(Packages, ChangedLibraryFileIsKeptAndNamed) {
  Project p("pid");
  const std::string changed = readFile(p.root() / "lib/pid.kesh") + "\n(DEFUN MINE () 1)";
  writeFile(p.root() / "lib/pid.kesh", changed);
  const std::string cyber = readFile(p.root() / "lib/cyber.kesh");

  RunResult install = p.run({"install"});
  EXPECT_EQ(install.status, 0);
  EXPECT_EQ(install.out, keptLine("lib/pid.kesh", "pid"));
  RunResult add = p.run({"add", "pid", "cyber"});
  EXPECT_EQ(add.status, 0);
  EXPECT_EQ(add.out, keptLine("lib/pid.kesh", "pid") + green("  + Added package pid -> lib/pid.kesh") +
                         green("  + Added package cyber -> lib/cyber.kesh"));
  EXPECT_EQ(readFile(p.root() / "lib/pid.kesh"), changed);
  EXPECT_EQ(readFile(p.root() / "lib/cyber.kesh"), cyber);
  EXPECT_EQ(p.manifest()["dependencies"], ordered_json::parse(R"({"cyber": "cyber.kesh", "pid": "pid.kesh"})"));

  // A file longer than the package's text differs without being read whole.
  writeFile(p.root() / "lib/pid.kesh", std::string(2 * 1024 * 1024, ';'));
  EXPECT_EQ(p.run({"install"}).out, green("  + Installed cyber -> lib/cyber.kesh") + keptLine("lib/pid.kesh", "pid"));
  EXPECT_EQ(fs::file_size(p.root() / "lib/pid.kesh"), 2u * 1024 * 1024);

  fs::remove(p.root() / "lib/pid.kesh");
  EXPECT_EQ(p.run({"install"}).out,
            green("  + Installed cyber -> lib/cyber.kesh") + green("  + Installed pid -> lib/pid.kesh"));
  EXPECT_EQ(readFile(p.root() / "lib/pid.kesh") + "\n(DEFUN MINE () 1)", changed);
}

TEST(Packages, AddStopsAtTheFirstUnknownNameKeepingEarlierOnes) {
  Project p("blink");
  RunResult r = p.run({"add", "cyber", "n\"ope", "pid"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, green("  + Added package cyber -> lib/cyber.kesh") +
                       errorLine("unknown package \"n\\\"ope\" (try 'kesh-cli list-pkgs')"));
  EXPECT_EQ(p.manifest()["dependencies"], ordered_json::parse(R"({"cyber": "cyber.kesh"})"));
  EXPECT_FALSE(fs::exists(p.root() / "lib/pid.kesh"));
}

// add writes texts as plainly as JSON allows, as init does, so a rewrite keeps
// the manifest about the size it was.
TEST(Packages, AddWritesTextsAsPlainlyAsInit) {
  TempDir dir;
  ASSERT_EQ(runCli({"init", "R&D"}, dir.path()).status, 0);
  EXPECT_NE(readFile(dir.path() / "R&D/kesh.json").find("\"R&D\""), std::string::npos);
  ASSERT_EQ(runCli({"add", "pid"}, dir.path() / "R&D").status, 0);
  EXPECT_NE(readFile(dir.path() / "R&D/kesh.json").find("\"name\": \"R&D\""), std::string::npos);
}

// A kesh.json that add has read, it can read again after writing it: a
// rewrite that would pass the read limit is refused before anything is written.
TEST(Packages, AddNeverWritesAManifestItCannotReadBack) {
  Project p("basic");
  const std::string notes(300 * 1024, '<');
  writeFile(p.root() / "kesh.json", R"({"name": "p", "notes": ")" + notes + "\"}");
  for (const char* package : {"pid", "cyber"}) {
    RunResult r = p.run({"add", package});
    EXPECT_EQ(r.status, 0) << r.out;
  }
  EXPECT_EQ(p.manifest()["notes"], notes);
  EXPECT_EQ(p.manifest()["dependencies"], ordered_json::parse(R"({"cyber": "cyber.kesh", "pid": "pid.kesh"})"));

  // Written one element a line, two-space indented, a list of numbers grows
  // more than threefold.
  std::string list = R"({"name": "p", "samples": [0)";
  for (int i = 1; i < 200000; ++i) list += ",0";
  writeFile(p.root() / "kesh.json", list + "]}");
  fs::remove(p.root() / "lib/pid.kesh");
  const TreeState before = treeState(p.root());
  RunResult r = p.run({"add", "pid"});
  EXPECT_EQ(r.status, 1);
  const std::string refused = "\x1b[38;5;196m[!] refusing to write kesh.json: it would be ";
  const std::string limit = " bytes, more than the 1048576 bytes kesh-cli reads back\x1b[0m\n";
  EXPECT_TRUE(r.out.starts_with(refused) && r.out.ends_with(limit)) << r.out;
  EXPECT_EQ(changes(before, treeState(p.root())), "");
}

// A folder without kesh.json is no project; a kesh.json that is there but
// cannot be used is named with what is wrong with it.
TEST(Packages, NoProjectOrBrokenManifest) {
  struct Case {
    const char* why;
    std::function<void(const fs::path& manifest)> plant;
    std::vector<std::string> args;
    std::string error;
  };
  auto text = [](const std::string& json) { return [json](const fs::path& at) { writeFile(at, json); }; };
  const Case cases[] = {
      {"no kesh.json", [](const fs::path&) {}, {"add", "cyber"}, kNotAProject},
      {"no kesh.json", [](const fs::path&) {}, {"install"}, kNotAProject},
      {"a folder", [](const fs::path& at) { fs::create_directory(at); }, {"add", "cyber"},
       "cannot use kesh.json: read kesh.json: Is a directory"},
      {"a fifo", [](const fs::path& at) { ::mkfifo(at.c_str(), 0644); }, {"install"},
       "cannot use kesh.json: open kesh.json: not a regular file"},
      {"unreadable", [](const fs::path& at) { writeFile(at, "{}", fs::perms(0200)); }, {"add", "cyber"},
       "cannot use kesh.json: open kesh.json: Permission denied"},
      {"over the read limit", text("{}" + std::string(1024 * 1024, ' ')), {"add", "cyber"},
       "cannot use kesh.json: read kesh.json: larger than the limit of 1048576 bytes"},
      {"invalid JSON", text("{\"name\": "), {"add", "cyber"},
       "cannot use kesh.json: it is not valid JSON (parse error at line 1, column 10: syntax error while parsing "
       "value - unexpected end of input; expected '[', '{', or a literal)"},
      {"not an object", text("[\"pid\"]"), {"install"}, "cannot use kesh.json: it holds a JSON array, not an object"},
      {"too deep", text("{\"x\": " + std::string(300, '[') + std::string(300, ']') + "}"), {"add", "cyber"},
       "cannot use kesh.json: it nests values deeper than 256 levels"},
      {"invalid UTF-8", text("{\"name\": \"p\xff\"}"), {"add", "cyber"},
       "cannot use kesh.json: it is not UTF-8 text (the byte at offset 11 is invalid)"},
      {"a text of the wrong type", text("{\"Name\": 7}"), {"install"},
       "cannot use kesh.json: its key \"Name\" holds a JSON number, not a text"},
      {"a dependency of the wrong type", text(R"({"dependencies": {"pid": true}})"), {"install"},
       "cannot use kesh.json: its dependency \"pid\" holds a JSON boolean, not a file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    c.plant(dir.path() / "kesh.json");
    giveToOwner(dir.path());
    const TreeState before = treeState(dir.path());
    RunResult r = runAsOwner(c.args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, errorLine(c.error)) << c.args[0];
    EXPECT_EQ(changes(before, treeState(dir.path())), "");
  }
}

TEST(Packages, InstallWritesRecordedPackages) {
  Project basic("basic");
  RunResult none = basic.run({"install"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out,
            "\x1b[38;5;226mkesh.json has no dependencies. Add one with 'kesh-cli add <package>'.\x1b[0m\n");

  Project pid("pid");
  writeFile(pid.root() / "kesh.json", R"({"main": "src/main.kesh", "dependencies": {"Pid": "tuning.kesh"}})");
  RunResult r = pid.run({"install"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, green("  + Installed Pid -> lib/tuning.kesh"));
  EXPECT_EQ(readFile(pid.root() / "lib/tuning.kesh"), readFile(pid.root() / "lib/pid.kesh"));

  fs::remove_all(pid.root() / "lib");
  r = pid.run({"install"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, errorLine("open lib/tuning.kesh: No such file or directory")) << "lib is not created";
}

TEST(Packages, InstallRefusesUnknownPackagesAndPathsOutsideLib) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"nope": "nope.kesh"})", "unknown package \"nope\" declared in kesh.json"},
      {R"({"pid": "../escape.kesh"})",
       "package \"pid\" in kesh.json names the file \"../escape.kesh\", which is not a plain file name inside lib"},
      {R"({"pid": "sub/pid.kesh"})",
       "package \"pid\" in kesh.json names the file \"sub/pid.kesh\", which is not a plain file name inside lib"},
      {R"({"pid": "..\\pid.kesh"})",
       "package \"pid\" in kesh.json names the file \"..\\\\pid.kesh\", which is not a plain file name inside lib"},
      {R"({"pid": ".."})",
       "package \"pid\" in kesh.json names the file \"..\", which is not a plain file name inside lib"},
      {R"({"pid": ""})",
       "package \"pid\" in kesh.json names the file \"\", which is not a plain file name inside lib"},
  };
  for (const auto& [deps, error] : cases) {
    TempDir dir;
    fs::create_directories(dir.path() / "work/lib");
    writeFile(dir.path() / "work/kesh.json", R"({"dependencies": )" + deps + "}");
    RunResult r = runCli({"install"}, dir.path() / "work");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, errorLine(error));
    EXPECT_TRUE(fs::is_empty(dir.path() / "work/lib"));
    EXPECT_FALSE(fs::exists(dir.path() / "escape.kesh"));
  }
}

TEST(Packages, ListPkgsPadsNamesToTwelveColumns) {
  TempDir dir;
  RunResult r = runCli({"list-pkgs"}, dir.path());
  EXPECT_EQ(r.out,
            "\x1b[38;5;201m\x1b[1m\nKESH-OS macro packages:\x1b[0m\n"
            "  \x1b[38;5;46mcyber       \x1b[0mcyber.kesh - alarms, PID arming, common helpers\n"
            "  \x1b[38;5;46mpid         \x1b[0mpid.kesh - PID tuning macros\n");
}

// Whatever would refuse one of add's writes is found before the first of
// them: a refused add leaves the project, and what its links lead to, as it was.
TEST(Packages, RefusedAddWritesNothing) {
  const std::string denied = "open kesh.json: Permission denied";
  const std::string linkRefused = "refusing to write through the symbolic link ";
  const std::string leadsOut = " (it may lead out of the project)";
  struct Case {
    const char* why;
    std::function<void(const fs::path& root, const fs::path& outside)> plant;
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {"manifest made read-only",
       [](const fs::path& root, const fs::path&) { fs::permissions(root / "kesh.json", fs::perms(0444)); },
       {"add", "pid"}, denied},
      {"project folder made read-only, its manifest and lib still writable",
       [](const fs::path& root, const fs::path&) { fs::permissions(root, fs::perms(0555)); }, {"add", "pid"},
       "cannot write kesh.json in the folder {root}: Permission denied"},
      {"lib made read-only",
       [](const fs::path& root, const fs::path&) { fs::permissions(root / "lib", fs::perms(0555)); },
       {"add", "pid"}, "cannot write lib/pid.kesh in the folder lib: Permission denied"},
      {"package file with the package's text, made read-only",
       [](const fs::path& root, const fs::path&) {
         fs::permissions(root / "lib/cyber.kesh", fs::perms(0444));  // init wrote the package's text
       },
       {"add", "cyber"}, "open lib/cyber.kesh: Permission denied"},
      {"manifest a link",
       [](const fs::path& root, const fs::path& outside) {
         fs::rename(root / "kesh.json", outside / "kesh.json");
         fs::create_symlink(outside / "kesh.json", root / "kesh.json");
       },
       {"add", "pid"}, linkRefused + "kesh.json" + leadsOut},
      {"lib a link",
       [](const fs::path& root, const fs::path& outside) {
         fs::remove_all(root / "lib");
         fs::create_directory_symlink(outside, root / "lib");
       },
       {"add", "pid"}, linkRefused + "lib" + leadsOut},
      {"package file a link",
       [](const fs::path& root, const fs::path& outside) {
         fs::create_symlink(outside / "pid.kesh", root / "lib/pid.kesh");
       },
       {"add", "pid"}, linkRefused + "lib/pid.kesh" + leadsOut},
      {"package path a folder",
       [](const fs::path& root, const fs::path&) { fs::create_directory(root / "lib/pid.kesh"); }, {"add", "pid"},
       "refusing to write lib/pid.kesh: it is not a regular file"},
      {"one of several packages a folder",
       [](const fs::path& root, const fs::path&) { fs::create_directory(root / "lib/pid.kesh"); },
       {"add", "cyber", "pid"}, "refusing to write lib/pid.kesh: it is not a regular file"},
      {"recorded package path a folder",
       [](const fs::path& root, const fs::path&) {
         writeFile(root / "kesh.json", R"({"dependencies": {"pid": "pid.kesh"}})");
         fs::create_directory(root / "lib/pid.kesh");
       },
       {"install"}, "refusing to write lib/pid.kesh: it is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Project p("basic");
    const fs::path outside = p.root().parent_path() / "outside";
    fs::create_directory(outside);
    c.plant(p.root(), outside);
    giveToOwner(p.root().parent_path());
    const TreeState before = treeState(p.root().parent_path());
    RunResult r = runAsOwner(c.args, p.root());
    EXPECT_EQ(r.status, 1);
    const std::string root = fs::canonical(p.root()).string();
    EXPECT_EQ(r.out, errorLine(fmt::format(fmt::runtime(c.error), fmt::arg("root", root))));
    EXPECT_EQ(changes(before, treeState(p.root().parent_path())), "");
    std::error_code noLib;  // so the folders can be cleared
    fs::permissions(p.root(), fs::perms(0755));
    fs::permissions(p.root() / "lib", fs::perms(0755), noLib);
  }
}

// A held lock is waited for, and after a second the wait is said, once; the
// add goes on when the holder lets go.
TEST(Packages, AddWaitsForTheManifestLockAndSaysSoOnce) {
  AddWhileLocked run;
  ASSERT_TRUE(run.started());
  EXPECT_TRUE(run.readUntil("\n", kManifestLockNoticeDelay + kChildSlack));
  EXPECT_GE(run.elapsed(), kManifestLockNoticeDelay);
  EXPECT_EQ(run.out(), waitingLine());
  EXPECT_EQ(run.changed(), "") << "nothing written while the lock is held";

  run.releaseLock();
  EXPECT_TRUE(run.readUntil("", kChildSlack));
  EXPECT_EQ(run.wait(), 0);
  EXPECT_EQ(run.out(), waitingLine() + green("  + Added package pid -> lib/pid.kesh"));
  EXPECT_EQ(run.project().manifest()["dependencies"], ordered_json::parse(R"({"pid": "pid.kesh"})"));
}

// A lock held past the bound ends the add with an error and nothing written.
TEST(Packages, AddGivesUpOnALockHeldTooLong) {
  AddWhileLocked run;
  ASSERT_TRUE(run.started());
  EXPECT_TRUE(run.readUntil("", kManifestLockWaitLimit + kChildSlack)) << run.out();
  EXPECT_GE(run.elapsed(), kManifestLockWaitLimit);
  EXPECT_EQ(run.wait(), 1);
  EXPECT_EQ(run.out(), waitingLine() + errorLine("kesh.json stayed locked by another command for " +
                                                 std::to_string(kManifestLockWaitLimit.count()) +
                                                 " s; nothing was changed (try again once it has finished)"));
  EXPECT_EQ(run.changed(), "");
}
