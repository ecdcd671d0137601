/*
 * Implements the Converters interface by passing each call on to the namespace function of the
 * same name, with the owned registry added where one is needed.
 */
#include "driver/converters.h"

#include "regfile/reg_file_converter.h"
#include "script/special_folders.h"

namespace kalvoren {
namespace {

class SystemConverters : public Converters {
 public:
  // Takes over the registry, which must not be null, since the calls below dereference it
  // unchecked.
  explicit SystemConverters(std::unique_ptr<Registry> registry) : registry_(std::move(registry)) {}

  void DiscoverSpecialFolders(RunContext& run) override {
    // The qualified name is needed: inside the class, the member of the same name hides the
    // namespace's function.
    kalvoren::DiscoverSpecialFolders(run, *registry_);
  }
  int ConvertRegFile(RunContext& run, ScriptStream& out, const std::string& path) override {
    return kalvoren::ConvertRegFile(run, out, path);
  }
  int ConvertRegistryKey(RunContext& run, ScriptStream& out, RecurseSubkeys recurse,
                         const std::string& key_path, const std::string& root_text,
                         RootKey root) override {
    return kalvoren::ConvertRegistryKey(run, *registry_, 0, out, recurse, key_path, root_text,
                                        root);
  }

 private:
  std::unique_ptr<Registry> registry_;
};

}  // namespace

std::unique_ptr<Converters> MakeConverters(std::unique_ptr<Registry> registry) {
  return std::make_unique<SystemConverters>(std::move(registry));
}

}  // namespace kalvoren
