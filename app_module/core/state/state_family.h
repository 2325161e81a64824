#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace qiro::app {

// States of one kind keyed by id (a branch id, a params struct with <=>).
// Members are made on first use and live until removed or the family goes.
// invalidate() of a member: an async member reloads if it was loaded, a value
// member goes back to its initial value.
template <class Key, class State>
class StateFamily {
public:
    using Factory = std::function<std::unique_ptr<State>(const Key &)>;

    explicit StateFamily(Factory factory) : factory_(std::move(factory)) {}

    State &get(const Key &key) {
        auto it = members_.find(key);
        if (it == members_.end()) it = members_.emplace(key, factory_(key)).first;
        return *it->second;
    }
    State *find(const Key &key) const {
        const auto it = members_.find(key);
        return it == members_.end() ? nullptr : it->second.get();
    }
    bool contains(const Key &key) const { return members_.count(key) > 0; }
    std::vector<Key> keys() const {
        std::vector<Key> out;
        for (const auto &[key, _] : members_)
            out.push_back(key);
        return out;
    }
    std::size_t size() const { return members_.size(); }

    void invalidate(const Key &key) {
        if (State *member = find(key)) member->invalidate();
    }
    void invalidateAll() {
        for (auto &[_, member] : members_)
            member->invalidate();
    }
    void remove(const Key &key) { members_.erase(key); }
    void clear() { members_.clear(); }

private:
    Factory factory_;
    std::map<Key, std::unique_ptr<State>> members_;
};

} // namespace qiro::app
