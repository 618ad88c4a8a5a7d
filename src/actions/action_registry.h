#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

class HostWindow;

// The entry of an action module, called with the host window.
using ActionEntry = std::function<void(HostWindow&)>;

// The action modules the program knows, by name ("import1", "cauhinh4", "Email3", ...).
// A name that is not here has no module: its button reports the missing file.
class ActionRegistry {
public:
    struct Module {
        QString name;
        ActionEntry entry;
    };

    ActionRegistry(std::initializer_list<Module> modules = {});
    // A later module of the same name replaces the earlier one.
    void add(const QString& name, ActionEntry entry) { entries_.insert(name, std::move(entry)); }

    // The entry of the named module; nullptr when there is none.
    const ActionEntry* find(const QString& name) const;
    QStringList names() const { return entries_.keys(); }

private:
    QHash<QString, ActionEntry> entries_;
};
