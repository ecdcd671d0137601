// The files and standard streams a run reads and writes, behind one
// interface: the machine's (MakeSystemFileSystem) in the program, an
// in-memory one in tests.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/byte_sink.h"

namespace kalvoren {

// A file opened for reading, read front to back in chunks.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to `size` bytes into `buffer`; returns the count, 0 at the end.
  // Throws ConversionError when the read fails.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

// An output file being written. A regular file is written under a temporary
// name in the target's folder and becomes the target only by Commit(); an
// output destroyed without Commit() removes the temporary file and leaves
// the target as it was. An output that is no regular file (a pipe, a
// device) is written in place, and Commit() only closes it.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Receives the bytes; lives as long as this object.
  [[nodiscard]] virtual ByteSink& Sink() = 0;
  // Closes the file and renames it over the target, replacing it. False when
  // either failed; nothing is left under the temporary name then. Called at
  // most once.
  [[nodiscard]] virtual bool Commit() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True when something other than a directory exists by `name`.
  [[nodiscard]] virtual bool IsExistingFile(const std::string& name) = 0;
  // `name` expanded to a full path against the current folder: on Windows by
  // the rules of GetFullPathNameA, on POSIX absolute and lexically normal.
  [[nodiscard]] virtual std::string FullPathName(const std::string& name) = 0;
  // True when both names exist and are the same file, however spelled.
  [[nodiscard]] virtual bool IsSameFile(const std::string& a, const std::string& b) = 0;
  // Null when the file cannot be opened for reading.
  [[nodiscard]] virtual std::unique_ptr<InputFile> OpenInputFile(const std::string& path) = 0;
  // An output for `path` (see OutputFile). Null when the temporary file
  // cannot be created in the target's folder, or an existing target may not
  // be written.
  [[nodiscard]] virtual std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) = 0;
  [[nodiscard]] virtual std::unique_ptr<ByteSink> OpenStandardOutput() = 0;
  [[nodiscard]] virtual std::unique_ptr<ByteSink> OpenStandardError() = 0;
};

// The machine's file system and standard streams, opened in binary mode.
[[nodiscard]] std::unique_ptr<FileSystem> MakeSystemFileSystem();

}  // namespace kalvoren
