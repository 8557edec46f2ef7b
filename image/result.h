#pragma once

#include <optional>
#include <utility>

#include "image/refusal.h"

namespace qtesk::image {

// The value of a result that has none to give.
struct Done {
    bool operator==(const Done&) const = default;
};

// What every read, check, write, split, join and open gives: the value, or the refusal. A
// failure after part of the work keeps what was done as its value (the tiles written before a
// full disk); any other failure holds none, and reaching for it throws std::bad_optional_access.
template <typename T = Done>
class [[nodiscard]] Result {
public:
    Result(T value) : held(std::move(value)) {}
    Result(Refusal refusal) : failure(std::move(refusal)) {}
    Result(Refusal refusal, T partial) : held(std::move(partial)), failure(std::move(refusal)) {}

    bool Ok() const { return !failure; }
    bool HasValue() const { return held.has_value(); }
    const T& Value() const& { return held.value(); }
    T& Value() & { return held.value(); }
    T&& Value() && { return std::move(held).value(); }
    const Refusal& Failure() const { return failure.value(); }

private:
    std::optional<T> held;
    std::optional<Refusal> failure;
};

}  // namespace qtesk::image
