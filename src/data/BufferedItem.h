#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/AuthScheme.h"
#include "data/Invariant.h"
#include "data/ItemBase.h"

namespace data {

// One entry of a composite's field list. An absent field occupies no bytes and is never attached.
struct ItemField {
    std::string name;
    std::shared_ptr<ItemBase> item;
    bool present = true;
};

// Composite item: an ordered list of named sub-items, laid out one after another (present ones
// only). F is the fields record: one typed shared_ptr per field, the same sub-items as the list.
template <typename F>
class BufferedItem : public ItemBase {
public:
    uint64_t size() const override
    {
        uint64_t total = 0;
        for (const auto& f : list_) {
            if (f.present) total += f.item->size();
        }
        return total;
    }

    bool attach(void* p, uint64_t n) override
    {
        const uint64_t total = size();
        VORN_INVARIANT(n == total);
        VORN_INVARIANT(p != nullptr || n == 0);
        auto* const start = static_cast<unsigned char*>(p);
        uint64_t offset = 0;
        for (auto& f : list_) {
            if (!f.present) continue;
            const uint64_t fieldSize = f.item->size();
            const bool ok = f.item->attach(start + offset, fieldSize);
            VORN_INVARIANT(ok);
            offset += fieldSize;
        }
        VORN_INVARIANT(offset == total);
        data_ = start;
        return true;
    }

    void detach() override
    {
        for (auto& f : list_) f.item->detach();
        data_ = nullptr;
    }

    // Attached address; a detached composite has none (broken invariant).
    virtual unsigned char* data()
    {
        VORN_INVARIANT(data_ != nullptr);
        return data_;
    }
    virtual const unsigned char* constData() const
    {
        VORN_INVARIANT(data_ != nullptr);
        return data_;
    }

    // The list entry with exactly this name (dotted names are plain names); unknown names abort.
    ItemField& field(std::string_view name)
    {
        for (auto& f : list_) {
            if (f.name == name) return f;
        }
        std::fflush(stdout);
        std::fprintf(stderr, "internal error: no item field \"%.*s\"\n", static_cast<int>(name.size()),
                     name.data());
        std::abort();
    }

    F& fields() { return fields_; }
    const F& fields() const { return fields_; }
    const std::vector<ItemField>& list() const { return list_; }

protected:
    // Builder step: makes a sub-item, appends it to the list and returns its typed handle.
    template <typename Item, typename... Args>
    std::shared_ptr<Item> addField(std::string name, bool present, Args&&... args)
    {
        auto item = std::make_shared<Item>(std::forward<Args>(args)...);
        list_.push_back(ItemField{std::move(name), item, present});
        return item;
    }

    F fields_{};
    std::vector<ItemField> list_;
};

// Composite that carries one authentication scheme; its builder derives field presence from it.
template <typename F>
class AuthSchemeItem : public BufferedItem<F> {
public:
    explicit AuthSchemeItem(const AuthScheme& scheme) : scheme_(scheme) {}
    const AuthScheme& scheme() const { return scheme_; }

protected:
    AuthScheme scheme_;
};

// Composite that carries the run's scheme pair and hands its halves to nested items.
template <typename F>
class KRVSchemeItem : public BufferedItem<F> {
public:
    explicit KRVSchemeItem(const KRVScheme& scheme) : scheme_(scheme) {}
    const KRVScheme& scheme() const { return scheme_; }

protected:
    KRVScheme scheme_;
};

}  // namespace data
