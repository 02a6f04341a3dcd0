// Files read by name (bank files, and the rosters, record files and GIFT files the instructor's
// commands read): opened without ever blocking and refused unless they are regular files, so that
// a FIFO, a device or a folder in a file's place is a named error, never a hang or an abort.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace labdesk {

// An open file to read, closed when it goes.
class InputFile {
 public:
  explicit InputFile(int fd, std::size_t sizeWhenOpened = 0)
      : fd_(fd), sizeWhenOpened_(sizeWhenOpened) {}
  ~InputFile();
  InputFile(InputFile&& other) noexcept : fd_(other.fd_), sizeWhenOpened_(other.sizeWhenOpened_) {
    other.fd_ = -1;
  }
  InputFile& operator=(InputFile&&) = delete;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  int fd() const { return fd_; }
  // Its size when it was opened: what a whole reading of it may expect.
  std::size_t sizeWhenOpened() const { return sizeWhenOpened_; }
  // Reads up to `size` bytes into `into`; returns how many (0 at the end), or -1 with errno set.
  long read(char* into, std::size_t size);

 private:
  int fd_;
  std::size_t sizeWhenOpened_;
};

// Opens the file to read. On failure returns nothing and says why in `why` ("it is a folder",
// "it is not a regular file", or the system's reason).
std::optional<InputFile> openInputFile(const std::string& path, std::string& why);

// The whole file, when it is a regular file of at most `limit` bytes; otherwise nothing, with the
// reason in `why`.
std::optional<std::string> readInputFile(const std::string& path, std::size_t limit,
                                         std::string& why);

// Room for a file's bytes that is not filled with zeros as it is made: it is read into at once,
// and a check of hundreds of bank files would otherwise write every byte twice.
template <class T>
struct UnfilledAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnfilledAllocator<U>;
  };
  UnfilledAllocator() = default;
  template <class U>
  explicit UnfilledAllocator(const UnfilledAllocator<U>& /*other*/) noexcept {}
  template <class U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Arguments>
  void construct(U* at, Arguments&&... arguments) {
    ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
  }
};
using FileBytes = std::vector<char, UnfilledAllocator<char>>;

// As readInputFile, into `bytes`, whose room is kept for the next file; false (and `bytes` empty)
// when the file cannot be read.
bool readInputFile(const std::string& path, std::size_t limit, std::string& why, FileBytes& bytes);

// As openInputFile, for the file `name` in the folder open as `folder`; a symbolic link there is
// refused ("it is a symbolic link"), not followed.
std::optional<InputFile> openInputFileIn(int folder, const std::string& name, std::string& why);

}  // namespace labdesk
