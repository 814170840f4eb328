// The front end's error: an outermost message and the messages of its causes, outermost first.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pelvane::package {

class ErrorChain {
  public:
    explicit ErrorChain(std::string message, std::vector<std::string> causes = {})
        : message_(std::move(message)), causes_(std::move(causes)) {}

    // The same chain under a new outermost message; the old message becomes the first cause.
    ErrorChain context(std::string message) const {
        std::vector<std::string> causes{message_};
        causes.insert(causes.end(), causes_.begin(), causes_.end());
        return ErrorChain(std::move(message), std::move(causes));
    }

    const std::string& message() const { return message_; }
    const std::vector<std::string>& causes() const { return causes_; }

  private:
    std::string message_;
    std::vector<std::string> causes_;
};

}  // namespace pelvane::package
