// A stand-in device folder for the port search of the programs a test starts.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

/// A temporary folder named in KESH_DEV_DIR while the object lives, so child
/// processes look for USB serial devices there instead of in /dev.
class DeviceFolder {
 public:
  DeviceFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kesh-dev-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    ::setenv("KESH_DEV_DIR", path_.c_str(), 1);
  }
  ~DeviceFolder() {
    ::unsetenv("KESH_DEV_DIR");
    std::filesystem::remove_all(path_);
  }
  DeviceFolder(const DeviceFolder&) = delete;
  DeviceFolder& operator=(const DeviceFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// A plain file under name: listed like a device, but no port opens it.
  void addFile(const std::string& name) const { std::ofstream(path_ / name) << ""; }
  /// A link under name to a real terminal, such as a fake node's.
  void addLink(const std::string& name, const std::string& target) const {
    std::filesystem::create_symlink(target, path_ / name);
  }

 private:
  std::filesystem::path path_;
};
