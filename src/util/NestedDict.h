#pragma once

#include <map>

namespace robo {

namespace detail {

template <typename Leaf, typename Key, typename... Keys> struct NestedDictOf
{
    using type = std::map<Key, typename NestedDictOf<Leaf, Keys...>::type>;
};

template <typename Leaf, typename Key> struct NestedDictOf<Leaf, Key>
{
    using type = std::map<Key, Leaf>;
};

} // namespace detail

// A map of maps, one level per key type, whose entries are made on first
// access: `d[a][b]` creates the inner map and a value-initialised leaf
// (0, an empty map, an empty deque), while `d.contains(a)` creates nothing.
// Example: nested_dict<std::deque<Json>, std::string, int> is two levels deep.
template <typename Leaf, typename... Keys> using nested_dict = typename detail::NestedDictOf<Leaf, Keys...>::type;

} // namespace robo
