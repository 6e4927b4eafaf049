// What an operation of ftindex comes to, when it does not simply succeed.
//
// A Status is ok, or names an error with a message in the system's own words, ready to be
// shown as it stands ("FetchPage: corrupted Page 7\n", ending with its newline), and the facts a
// program may act on: the page or offset at fault, the file and the system's error.
//
// Operations return what they were asked for, and the refusals they foresee (a word too long to be
// a key, a file that can't be opened) as Status values in their results. A fatal error, which ends
// an operation where it is met, deep inside it (a damaged page, a failed write), is raised as a
// StatusError and carried to the program, library call or test that started the operation, which
// turns its Status into text and an exit status or an exception of its own. Every write reaches its
// file before it returns, so nothing written before the fatal error is lost on that path.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace ftindex {

class Status {
 public:
  enum class Code {
    Ok,
    NotFound,   // what was named does not exist (a missing file)
    Refused,    // not done, for the reason given; the database is as it was
    Corrupted,  // a file is damaged: what lies at the page or offset named can't be what it must be
    Aborted,    // a page too large to be written, or of an illegal type: nothing more is done
    IoError,    // the system refused to read or write the file named
    InUse,      // another process holds the database's lock
    Invalid,    // the parameters can't be used
  };

  Status() = default;

  static Status notFound(std::string message) { return Status(Code::NotFound, std::move(message)); }
  // `file`: the database file that has no room for what was refused ("POSTINGSFILE is full").
  static Status refused(std::string message, std::string file = {}) {
    Status s(Code::Refused, std::move(message));
    s.file_ = std::move(file);
    return s;
  }
  static Status corrupted(std::string message, int64_t where = -1) {
    Status s(Code::Corrupted, std::move(message));
    s.where_ = where;
    return s;
  }
  // `file`, which this program holds, found shorter than the program left it: another process
  // cut it. Said on the error stream: "ftindex: FILE was cut short by another process".
  static Status cutShort(const std::string& file) {
    Status s(Code::Corrupted, "ftindex: " + file + " was cut short by another process\n");
    s.file_ = file;
    s.diagnostic_ = true;
    return s;
  }
  static Status aborted(std::string message) { return Status(Code::Aborted, std::move(message)); }
  static Status ioError(std::string message, std::string file, int systemError) {
    Status s(Code::IoError, std::move(message));
    s.file_ = std::move(file);
    s.systemError_ = systemError;
    return s;
  }
  static Status inUse(std::string message) { return Status(Code::InUse, std::move(message)); }
  // `diagnostic`: a violated condition that is reported on the error stream, not beside results.
  static Status invalid(std::string message, bool diagnostic = false) {
    Status s(Code::Invalid, std::move(message));
    s.diagnostic_ = diagnostic;
    return s;
  }

  // The same error, reported on the error stream rather than beside results: one that
  // keeps a program from starting at all.
  Status onErrorStream() && {
    diagnostic_ = true;
    return std::move(*this);
  }

  bool ok() const { return code_ == Code::Ok; }
  Code code() const { return code_; }
  const std::string& message() const { return message_; }
  int64_t where() const { return where_; }              // the page or offset at fault, or -1
  const std::string& file() const { return file_; }     // the file of an I/O error, a full or cut file
  int systemError() const { return systemError_; }      // its errno
  bool diagnostic() const { return diagnostic_; }        // said on the error stream

 private:
  Status(Code code, std::string message) : code_(code), message_(std::move(message)) {}

  Code code_ = Code::Ok;
  std::string message_;
  int64_t where_ = -1;
  std::string file_;
  int systemError_ = 0;
  bool diagnostic_ = false;
};

// A value, or the Status that stands in its place.
template <typename T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Status status) : status_(std::move(status)) {}

  bool ok() const { return value_.has_value(); }
  const Status& status() const { return status_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

  // A result equals a value it holds; nullopt stands for any Status in its place.
  bool operator==(const T& value) const { return ok() && *value_ == value; }
  bool operator==(std::nullopt_t) const { return !ok(); }

 private:
  std::optional<T> value_;
  Status status_;
};

// A fatal error: it ends an operation where it is met, on its way to whoever started it.
class StatusError : public std::exception {
 public:
  explicit StatusError(Status status) : status_(std::move(status)) {}
  const Status& status() const { return status_; }
  const char* what() const noexcept override { return status_.message().c_str(); }

 private:
  Status status_;
};

// Raises `status` as a StatusError.
[[noreturn]] void raise(Status status);

// Raises `status` unless it is ok.
inline void raiseUnlessOk(const Status& status) {
  if (!status.ok()) raise(status);
}

// Runs `f` and returns Status() when it returns, or the Status of the StatusError it raised.
template <typename F>
Status statusOf(F f) {
  try {
    f();
    return Status();
  } catch (const StatusError& error) {
    return error.status();
  }
}

// printf-style formatting into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The same, from a va_list, which it leaves for the caller to end.
std::string vformat(const char* fmt, va_list args);

}  // namespace ftindex
