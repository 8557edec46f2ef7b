#pragma once

#include <utility>
#include <variant>

#include "image/messages.h"

namespace qtesk::image {

// The value of a result that has none to give.
struct Done {
    bool operator==(const Done&) const = default;
};

// What reading, checking, writing and opening give: the value, or the message of the failure,
// never both. Reaching for the one a result does not hold throws std::bad_variant_access.
template <typename T = Done>
class [[nodiscard]] Result {
public:
    Result(T value) : state(std::in_place_index<0>, std::move(value)) {}
    Result(Message failure) : state(std::in_place_index<1>, std::move(failure)) {}

    bool Ok() const { return state.index() == 0; }
    const T& Value() const& { return std::get<0>(state); }
    T& Value() & { return std::get<0>(state); }
    T&& Value() && { return std::get<0>(std::move(state)); }
    const Message& Failure() const { return std::get<1>(state); }

private:
    std::variant<T, Message> state;
};

}  // namespace qtesk::image
