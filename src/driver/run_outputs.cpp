#include "driver/run_outputs.h"

#include <new>
#include <stdexcept>

#include "base/conversion_error.h"

namespace kalvoren {
namespace {

// Puts `prefix` before the first bytes that reach the sink, and nothing
// when none do.
class PrefixedSink : public ByteSink {
 public:
  PrefixedSink(std::unique_ptr<ByteSink> sink, std::string_view prefix)
      : sink_(std::move(sink)), prefix_(prefix) {}
  bool Write(std::string_view bytes) override {
    // An empty write leaves the prefix waiting, so with a three-byte prefix the writes "" and "a"
    // send nothing and then four bytes.
    if (!prefix_.empty() && !bytes.empty()) {
      const std::string prefix = std::move(prefix_);
      // A moved-from string has no promised value, so the clear is what keeps a second write from
      // sending the prefix again.
      prefix_.clear();
      if (!sink_->Write(prefix)) return false;
    }
    return sink_->Write(bytes);
  }
  bool Flush() override { return sink_->Flush(); }
  std::string Failure() const override { return sink_->Failure(); }

 private:
  std::unique_ptr<ByteSink> sink_;
  std::string prefix_;
};

std::string Quoted(std::string_view name) {
  std::string quoted = "\"";
  quoted += name;
  quoted += '"';
  return quoted;
}

std::string WithReason(std::string message, const std::string& reason) {
  if (!reason.empty()) message += ": " + reason;
  return message;
}

}  // namespace

std::unique_ptr<RunOutputs> RunOutputs::Open(FileSystem& files, MessageStream& messages,
                                             const std::string& output_path,
                                             const std::optional<std::string>& uninstall_path,
                                             std::string_view byte_order_mark, RegistryView view) {
  // The constructor is private, which std::make_unique cannot reach.
  std::unique_ptr<RunOutputs> outputs(new RunOutputs());
  outputs->output_path_ = output_path;
  std::unique_ptr<ByteSink> sink;
  if (output_path.empty()) {
    sink = files.OpenStandardOutput();
  } else {
    Opened<OutputFile> opened = files.CreateOutputFile(output_path);
    if (!opened.file) {
      messages.Error(WithReason("Can't create output file " + Quoted(output_path), opened.reason));
      return nullptr;
    }
    outputs->output_file_ = std::move(opened.file);
    sink = std::make_unique<BorrowedSink>(outputs->output_file_->Sink());
  }
  // Taken before the sink is wrapped and moved; moving the unique_ptr leaves the sink at the same
  // address, so the pointer holds until the stream is destroyed.
  outputs->script_sink_ = sink.get();
  if (!byte_order_mark.empty()) {
    sink = std::make_unique<PrefixedSink>(std::move(sink), byte_order_mark);
  }
  outputs->script_ = std::make_unique<ScriptStream>(std::move(sink));
  outputs->script_->SetRegistryView(view);
  if (uninstall_path) {
    outputs->uninstall_path_ = *uninstall_path;
    std::string reason;
    outputs->uninstall_ = UninstallOutput::Create(files, *uninstall_path, view, reason);
    if (!outputs->uninstall_) {
      messages.Error(WithReason("Can't create uninstall file " + Quoted(*uninstall_path), reason));
      return nullptr;
    }
    // With -utf8 the file begins with the byte order mark, as the script
    // does, so that makensis reads it as UTF-8 on every system.
    if (!byte_order_mark.empty()) outputs->uninstall_->WriteUtf8Mark();
    outputs->uninstall_->Attach(*outputs->script_);
  }
  return outputs;
}

RunOutputs::~RunOutputs() = default;

void RunOutputs::CopyWarnings(MessageStream& messages, TextEncoding text,
                              const std::string& source) {
  script_warnings_.emplace(messages, *script_, text, source);
  if (uninstall_) uninstall_->CopyWarnings(messages, text, source);
}

void RunOutputs::WriteUninstallWith(std::function<void(ScriptStream&)> write) {
  script_->SetRecorder(nullptr);
  uninstall_writer_ = std::move(write);
}

void RunOutputs::KeepBackup(std::unique_ptr<InstallBackup> backup) {
  backup_ = std::move(backup);
  script_->SetKeeper(backup_.get());
}

std::vector<std::string> RunOutputs::Finish(MessageStream& messages) {
  std::vector<std::string> errors;
  const std::string script_name =
      output_path_.empty() ? std::string("(standard output)") : Quoted(output_path_);
  const std::string uninstall_name = Quoted(uninstall_path_);
  bool uninstall_written = true;
  if (uninstall_) {
    try {
      if (backup_) {
        // The script's deletions are undone from the backup.
        std::function<void(ScriptStream&)> without = uninstall_writer_;
        if (!without) {
          without = [this](ScriptStream& out) { uninstall_->Record().WriteUninstall(out); };
        }
        uninstall_written = uninstall_->WriteWith(
            messages, script_->ScriptBegun(),
            [this, &without](ScriptStream& out) { backup_->WriteUninstall(out, without); });
      } else {
        uninstall_written =
            uninstall_writer_
                ? uninstall_->WriteWith(messages, script_->ScriptBegun(), uninstall_writer_)
                : uninstall_->Write(messages);
      }
    } catch (const std::bad_alloc&) {
      uninstall_written = false;
      errors.push_back("Can't write uninstall file " + uninstall_name + ": Memory problem");
    } catch (const std::length_error&) {
      uninstall_written = false;
      errors.push_back("Can't write uninstall file " + uninstall_name + ": Memory problem");
    } catch (const ConversionError& failure) {
      // The earlier state of -diff could not be read again.
      uninstall_written = false;
      errors.push_back("Can't write uninstall file " + uninstall_name + ": " + failure.what());
    }
    if (!uninstall_written && errors.empty()) {
      errors.push_back(
          WithReason("Can't write uninstall file " + uninstall_name, uninstall_->File().Failure()));
    }
  }
  const std::string unbreakable = UnbreakableLinesWarning(script_->UnbreakableLines());
  if (!unbreakable.empty()) messages.Warning(unbreakable);
  script_warnings_.reset();
  const bool written = script_->Flush();
  // Before the byte order mark's sink goes with the stream.
  const std::string script_failure = written ? std::string() : script_sink_->Failure();
  const bool begun = script_->ScriptBegun();
  script_.reset();
  script_sink_ = nullptr;
  if (!written) {
    errors.insert(errors.begin(), WithReason("Can't write output " + script_name, script_failure));
  }
  // A run that wrote no script keeps the old targets; so does one whose
  // writes failed, since its files are incomplete.
  if (begun && written && uninstall_written) {
    OutputFile* uninstall_file = uninstall_ ? &uninstall_->File() : nullptr;
    const int failed = CommitOutputs({output_file_.get(), uninstall_file});
    if (failed == 0) {
      errors.push_back(WithReason("Can't write output " + script_name, output_file_->Failure()));
    } else if (failed == 1) {
      errors.push_back(
          WithReason("Can't write uninstall file " + uninstall_name, uninstall_file->Failure()));
    }
  }
  // An uncommitted temporary file goes with its output.
  uninstall_.reset();
  output_file_.reset();
  return errors;
}

}  // namespace kalvoren
