#pragma once
// A culture for text casing, named by its locale identifier ("en-US", "tr-TR"). The current
// culture belongs to the running engine; by default it is the system's locale.
#include <string>
#include <string_view>
#include <utility>

namespace tessary {

class Culture {
  public:
    explicit Culture(std::string name) : name_(std::move(name)) {}

    [[nodiscard]] const std::string& Name() const noexcept { return name_; }
    // True for cultures with the dotted and dotless i (Turkish, Azerbaijani).
    [[nodiscard]] bool IsTurkic() const noexcept;

    [[nodiscard]] static Culture Current();
    static void SetCurrent(Culture culture);
    [[nodiscard]] static Culture Invariant() { return Culture(""); }

  private:
    std::string name_;
};

}  // namespace tessary
