#pragma once
// The compile-time tag of a schema class: its class index as a type, so that the class writer
// or reader of each index is a type of its own. Never written, never read.

template <class E, E N>
struct QvBmSourceClassIdentifier {
    static constexpr E value = N;
};
