// The files and standard streams a run reads and writes, behind one
// interface: the machine's (MakeSystemFileSystem) in the program, an
// in-memory one in tests. Every failure comes with the system's words for
// it, so that a message can say why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/byte_sink.h"

namespace kalvoren {

// What opening a file gives: the file, or null and the system's reason.
template <typename File>
struct Opened {
  std::unique_ptr<File> file;
  std::string reason;
  // Null because InputKind::RegularFile refused a pipe, device or folder.
  bool not_regular = false;
};

// A file opened for reading, read front to back in chunks.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to `size` bytes into `buffer`; returns the count, 0 at the end.
  // Throws InputError (base/conversion_error.h) when a read fails, and at
  // the end of a regular file that ends before the size it had when it was
  // opened: it shrank while it was read, and what came is not the whole file.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;

  // Whether ReadAt may be called: a regular file's bytes can be read at any
  // offset, by several threads at once.
  [[nodiscard]] virtual bool ReadsAt() const { return false; }
  // Reads up to `size` bytes at `offset` into `buffer`, the place Read reads
  // from left as it is; returns the count, 0 at the end. Throws as Read does,
  // the end of a file that shrank included (an offset short of its size at
  // opening with nothing there).
  virtual std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size);
};

// The reason a read gives for a regular file of `size` bytes when it was
// opened whose bytes ended after `came`: it shrank while it was read.
[[nodiscard]] std::string ShrankReason(std::uint64_t came, std::uint64_t size);

// Which files OpenInputFile takes. A pipe, device or folder is refused by
// RegularFile without being opened for reading, which could wait forever (a
// FIFO without a writer) or never end (/dev/zero).
enum class InputKind { AnyFile, RegularFile };

// Whether OutputFile::Replace keeps the file it replaces, so that Revert can
// put it back.
enum class KeepReplaced { No, Yes };

// An output file being written. A regular file is written under a temporary
// name in the target's folder (`<target>.tmp<process>-<n>`, readable by the
// user alone) and takes the target's place only in CommitOutputs; an output
// destroyed before that removes its temporary file and leaves the target as
// it was. An output that is no regular file (a pipe, a device) is written in
// place, and committing it only closes it. The steps below are CommitOutputs'
// own.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Receives the bytes; lives as long as this object.
  [[nodiscard]] virtual ByteSink& Sink() = 0;
  // The system's reason for the last failure of a write or a step below.
  [[nodiscard]] virtual std::string Failure() const = 0;

  // Ends the writing and closes the file; a temporary file gets the
  // target's permissions (a new one those a new file gets). False when a
  // byte was lost. Called once, first.
  [[nodiscard]] virtual bool Close() = 0;
  // Puts the closed file in the target's place. With KeepReplaced::Yes the
  // old target stays reachable until Settle. False, the target as it was,
  // when it failed.
  [[nodiscard]] virtual bool Replace(KeepReplaced keep) = 0;
  // After a Replace that kept the old target: puts it back (or removes the
  // new file where there was none).
  virtual void Revert() = 0;
  // After a Replace: lets go of the old target kept aside.
  virtual void Settle() = 0;
};

// Commits the outputs of one run together: closes each, then puts each in
// its target's place. When any step fails, every output already in place
// is reverted, so that all targets keep their old bytes or all get the new
// ones, and the index of the output that failed is returned; interrupts
// wait meanwhile. Null entries are passed over. Returns -1 on success.
[[nodiscard]] int CommitOutputs(std::initializer_list<OutputFile*> outputs);

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True when something other than a directory exists by `name`.
  [[nodiscard]] virtual bool IsExistingFile(const std::string& name) = 0;
  // True when `name` is a directory.
  [[nodiscard]] virtual bool IsDirectory(const std::string& name) = 0;
  // `name` expanded to a full path against the current folder: on Windows by
  // the rules of GetFullPathNameA, on POSIX absolute and lexically normal.
  [[nodiscard]] virtual std::string FullPathName(const std::string& name) = 0;
  // True when both names exist and are the same file, however spelled.
  [[nodiscard]] virtual bool IsSameFile(const std::string& a, const std::string& b) = 0;
  // The file opened for reading; its errors name it by `path`.
  [[nodiscard]] virtual Opened<InputFile> OpenInputFile(const std::string& path,
                                                        InputKind kind = InputKind::AnyFile) = 0;
  // An output for `path` (see OutputFile). Null, with the reason, when the
  // temporary file cannot be created in the target's folder, an existing
  // target may not be written, or `path` is a symbolic link that the run
  // may not follow: on POSIX one is followed only where the kernel's
  // protected-symlinks rule would follow it (see MayFollowLink).
  [[nodiscard]] virtual Opened<OutputFile> CreateOutputFile(const std::string& path) = 0;
  [[nodiscard]] virtual std::unique_ptr<ByteSink> OpenStandardOutput() = 0;
  [[nodiscard]] virtual std::unique_ptr<ByteSink> OpenStandardError() = 0;
  // A new folder for the run's own files that no other user may read, in
  // the system's folder for temporary files, its path ending in the
  // separator that names of files in it follow; empty text, with the reason
  // in `failure`, when none can be made (a file system without one).
  [[nodiscard]] virtual std::string MakePrivateFolder(std::string& failure) {
    failure = "this file system has no folder for temporary files";
    return {};
  }
  // Removes the file, or the empty folder, `path`, if it can.
  virtual void RemoveQuietly(const std::string& path) { (void)path; }
};

// The machine's file system and standard streams, opened in binary mode.
[[nodiscard]] std::unique_ptr<FileSystem> MakeSystemFileSystem();

}  // namespace kalvoren
