#pragma once
#include <QString>

#include <optional>

// A newer version offered by the product server.
struct UpdateRecord {
    QString version;
    QString notes;
};

// What the start-up and the toolbar ask of the updater.
class Updater {
public:
    virtual ~Updater() = default;
    // Nothing when there is no newer version or the check failed.
    virtual std::optional<UpdateRecord> check_update() = 0;
    // Downloads and installs; on success the process ends. False with *error otherwise.
    virtual bool apply_update(const UpdateRecord& record, QString* error) = 0;
    // False while no update server is set up for this installation.
    virtual bool is_configured() const = 0;
};

// The updater of this build: no update server is set up yet, so it never finds an update.
class UnconfiguredUpdater : public Updater {
public:
    std::optional<UpdateRecord> check_update() override { return std::nullopt; }
    bool apply_update(const UpdateRecord&, QString* error) override
    {
        if (error)
            *error = QStringLiteral("Chức năng cập nhật chưa được cấu hình.");
        return false;
    }
    bool is_configured() const override { return false; }
};
