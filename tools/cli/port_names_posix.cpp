// SPDX-License-Identifier: GPL-3.0-or-later
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "port_names.h"

namespace movra::cli {

bool PortNames(std::vector<std::string>* names, std::string* error) {
  // Next to the program in the build tree, under the library folder once
  // installed (bin/movra-cli, lib/.../movra/movra-ports.so).
  char self[PATH_MAX] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string exe(self, n > 0 ? static_cast<std::size_t>(n) : 0);
  const std::string dir = exe.substr(0, exe.rfind('/') + 1);
  void* module = nullptr;
  for (const std::string& path : {dir + "movra-ports.so", dir + MOVRA_PORTS_MODULE_DIR "/movra-ports.so"})
    if ((module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))) break;
  if (!module) {
    *error = std::string("cannot load the port list: ") + ::dlerror();
    return false;
  }
  using List = char* (*)();
  const auto list = reinterpret_cast<List>(::dlsym(module, "movra_port_names"));
  char* all = list ? list() : nullptr;
  if (!all) {
    *error = "cannot load the port list: movra_port_names is missing";
    return false;
  }
  std::string text = all;
  std::free(all);
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    names->push_back(text.substr(start, end - start));
  // Qt stays loaded: unloading it at exit is only more work.
  return true;
}

}  // namespace movra::cli
