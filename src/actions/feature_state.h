#pragma once
#include <map>
#include <memory>
#include <typeindex>

// What features keep for the life of the main window (check timers, fired keys, running
// workers). Each feature declares its own state type in its own folder and asks for it
// with `state.get<MyState>()`; the first call makes it. The window owns the store, so
// nothing here needs to know the features.
class FeatureState {
public:
    template <class T>
    T& get()
    {
        auto& slot = items_[std::type_index(typeid(T))];
        if (!slot)
            slot = std::make_unique<Holder<T>>();
        return static_cast<Holder<T>&>(*slot).value;
    }

private:
    struct Item {
        virtual ~Item() = default;
    };
    template <class T>
    struct Holder : Item {
        T value{};
    };
    std::map<std::type_index, std::unique_ptr<Item>> items_;
};
