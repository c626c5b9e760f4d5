#pragma once

// Records written through the process-wide logger, kept so tests can check
// what was reported and with which fields.

#include "flog/flog.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct CapturedRecord {
    int level;
    std::string message;
    std::vector<flog::field> fields;

    // "<missing>" rather than an empty text, so a field logged empty and a
    // field never logged fail differently.
    QString field(const std::string& name) const
    {
        for (const auto& f : fields) {
            if (f.name() == name)
                return QString::fromStdString(f.value());
        }
        return QStringLiteral("<missing>");
    }
    // The fields the caller appended, without the logger's own "func".
    QStringList fieldNames() const
    {
        QStringList names;
        for (const auto& f : fields) {
            if (f.name() != "func")
                names << QString::fromStdString(f.name());
        }
        return names;
    }
};

class LogCapture {
public:
    // The logger takes hooks only, never gives them back, so one hook per test
    // process forwards into this capture. The logger runs at debug from then
    // on: several checks look for debug records.
    static LogCapture& instance()
    {
        static LogCapture* capture = [] {
            auto* c = new LogCapture;
            flog::global().setLevel(flog::level::debug);
            flog::global().addHook(std::make_unique<Hook>(c));
            return c;
        }();
        return *capture;
    }

    // Logs from `level` up and forgets earlier records.
    static LogCapture& start(int level = flog::level::debug)
    {
        LogCapture& capture = instance();
        flog::global().setLevel(level);
        capture.clear();
        return capture;
    }

    void clear()
    {
        std::lock_guard<std::mutex> g(mutex_);
        records_.clear();
    }

    std::vector<CapturedRecord> records(int minLevel = flog::level::debug) const
    {
        std::lock_guard<std::mutex> g(mutex_);
        std::vector<CapturedRecord> out;
        for (const auto& r : records_) {
            if (r.level >= minLevel)
                out.push_back(r);
        }
        return out;
    }

    // Warnings and worse by default: what a user's log would show as trouble.
    QStringList messages(int minLevel = flog::level::warning) const
    {
        QStringList out;
        for (const auto& r : records(minLevel))
            out << QString::fromStdString(r.message);
        return out;
    }

    std::vector<CapturedRecord> withMessage(const std::string& message) const
    {
        std::lock_guard<std::mutex> g(mutex_);
        std::vector<CapturedRecord> out;
        for (const auto& r : records_) {
            if (r.message == message)
                out.push_back(r);
        }
        return out;
    }

    int count(const std::string& message) const { return static_cast<int>(withMessage(message).size()); }

    // The latest record whose message contains `fragment`.
    bool find(const std::string& fragment, CapturedRecord* out = nullptr) const
    {
        std::lock_guard<std::mutex> g(mutex_);
        for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
            if (it->message.find(fragment) != std::string::npos) {
                if (out)
                    *out = *it;
                return true;
            }
        }
        return false;
    }

private:
    class Hook : public flog::output_hook {
    public:
        explicit Hook(LogCapture* owner)
            : output_hook("test-capture", flog::level::debug)
            , owner_(owner)
        {
        }
        void output(const flog::record& rec) override
        {
            std::lock_guard<std::mutex> g(owner_->mutex_);
            owner_->records_.push_back({ rec.level(), rec.message(), rec.fields() });
        }

    private:
        LogCapture* owner_;
    };

    mutable std::mutex mutex_;
    std::vector<CapturedRecord> records_;
};
