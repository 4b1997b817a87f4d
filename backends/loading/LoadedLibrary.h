// A shared library loaded with dlopen at its first use, with the table of the functions a back
// end calls: how the readers load the libraries that only some runs need.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <dlfcn.h>

#include <string>

namespace brugnafo {

// Finds the functions of one opened library; the first one missing is the failure.
class SymbolFinder {
 public:
  SymbolFinder(void* handle, const char* what, const char* hint, std::string& failure)
      : handle_(handle), what_(what), hint_(hint), failure_(failure) {}

  // `symbol` into `function`: in `version` where one is given (the version a link with the
  // library would bind), else the library's default.
  template <typename Function>
  void operator()(const char* symbol, Function& function, const char* version = nullptr) {
    void* found = version != nullptr ? dlvsym(handle_, symbol, version) : dlsym(handle_, symbol);
    function = reinterpret_cast<Function>(found);
    if (found != nullptr) return;
    if (failure_.empty()) {
      failure_ = std::string(what_) + " has no " + symbol +
                 (version != nullptr ? std::string("@") + version : std::string()) + hint_;
    }
    all_ = false;
  }

  bool foundAll() const { return all_; }

 private:
  void* handle_;
  const char* what_;
  const char* hint_;
  std::string& failure_;
  bool all_ = true;
};

// One library for the run: `Table` is filled by `fill(find, table)` when a name is first
// loaded, and the library stays loaded for the rest of the run, usable or not.
template <typename Table>
class LoadedLibrary {
 public:
  // `what` names the library in a failure ("the sound library"); `hint`, said after every
  // failure, tells how to get it. Both are literals: nothing is allocated before a failure.
  explicit LoadedLibrary(const char* what, const char* hint = "") : what_(what), hint_(hint) {}

  // Loads `name` (a fixed name of the program's own, never one from outside) unless it is the
  // one tried already; true when it is usable, else failure() says why.
  template <typename Fill>
  bool load(const char* name, Fill fill) noexcept {
    if (tried_ && name_ == name) return usable_;
    tried_ = true;
    usable_ = false;
    try {
      failure_.clear();
      name_ = name;
      usable_ = open(name, fill);
    } catch (...) {
      usable_ = false;  // out of memory for the message: the library cannot be used
    }
    return usable_;
  }

  const Table& table() const { return table_; }
  // Why the library asked for last cannot be used; empty while none has failed.
  const std::string& failure() const { return failure_; }

 private:
  template <typename Fill>
  bool open(const char* name, Fill& fill) {
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      failure_ = std::string("cannot load ") + what_ + " " + name +
                 (why != nullptr ? std::string(": ") + why : std::string()) + hint_;
      return false;
    }
    SymbolFinder find(handle, what_, hint_, failure_);
    fill(find, table_);
    return find.foundAll();
  }

  const char* what_;
  const char* hint_;
  Table table_{};
  std::string name_;
  bool tried_ = false;
  bool usable_ = false;
  std::string failure_;
};

}  // namespace brugnafo
