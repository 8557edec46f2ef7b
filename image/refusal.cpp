/*
 * Pairs two private codes with one shared error category, so that they travel, compare and print
 * like any std::error_code.
 */
#include "image/refusal.h"

namespace qtesk::image {

namespace {

// Starts at 1 because an error_code of value 0 tests false, as success.
enum class OwnReason { NotARegularFile = 1, ChangedLengthWhileRead };

class OwnReasons : public std::error_category {
public:
    const char* name() const noexcept override { return "qtesk"; }
    std::string message(int code) const override {
        switch (static_cast<OwnReason>(code)) {
            case OwnReason::NotARegularFile:
                return "it is not a regular file";
            case OwnReason::ChangedLengthWhileRead:
                return "it changed length while it was read";
        }
        // Reached by a value outside the enum, such as 0 or 3.
        return "unknown reason";
    }
};

std::error_code Own(OwnReason reason) {
    // Static because an error_code keeps only the category's address, which equality compares too.
    static const OwnReasons category;
    return {static_cast<int>(reason), category};
}

}  // namespace

std::error_code NotARegularFile() {
    return Own(OwnReason::NotARegularFile);
}

std::error_code ChangedLengthWhileRead() {
    return Own(OwnReason::ChangedLengthWhileRead);
}

}  // namespace qtesk::image
