#pragma once

// Application state lives in providers held by one ProviderContainer built at start-up.
//
//   inline const Provider<PersistenceService> persistenceProvider =
//       Provider<PersistenceService>::unset("persistenceProvider");
//   inline const Provider<SettingsNotifier> settingsProvider {"settingsProvider",
//       [](ProviderContainer& c) { return std::make_shared<SettingsNotifier>(c); }};
//
//   ProviderContainer container({persistenceProvider.overrideWithValue(service)});
//   container.read(settingsProvider).state().port;
//
// A provider's value is created on first read and lives as long as the container; values
// are destroyed in the reverse order of their creation. A provider declared unset fails
// with "<name> not initialized" unless the container overrides it.

#include <functional>
#include <memory>
#include <QObject>
#include <QString>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace wendaro {

class ProviderContainer;

class ProviderNotInitialized : public std::logic_error {
public:
    explicit ProviderNotInitialized(const QString& providerName)
        : std::logic_error((providerName + QStringLiteral(" not initialized")).toStdString())
    {
    }
};

struct ProviderOverride {
    const void* key;
    std::function<std::shared_ptr<void>(ProviderContainer&)> create;
};

template <class T> class Provider {
public:
    using Factory = std::function<std::shared_ptr<T>(ProviderContainer&)>;

    Provider(const char* name, Factory factory)
        : m_name(QString::fromLatin1(name))
        , m_factory(std::move(factory))
    {
    }

    // A provider whose value only start-up can supply.
    static Provider unset(const char* name)
    {
        const QString providerName = QString::fromLatin1(name);
        return Provider(name, [providerName](ProviderContainer&) -> std::shared_ptr<T> {
            throw ProviderNotInitialized(providerName);
        });
    }

    const QString& name() const { return m_name; }
    std::shared_ptr<T> create(ProviderContainer& container) const { return m_factory(container); }

    ProviderOverride overrideWithValue(std::shared_ptr<T> value) const
    {
        return { this, [value](ProviderContainer&) { return std::static_pointer_cast<void>(value); } };
    }
    ProviderOverride overrideWith(Factory factory) const
    {
        return { this,
            [factory](ProviderContainer& c) { return std::static_pointer_cast<void>(factory(c)); } };
    }

private:
    QString m_name;
    Factory m_factory;
};

class ProviderContainer {
public:
    explicit ProviderContainer(std::vector<ProviderOverride> overrides = {});
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;

    template <class T> T& read(const Provider<T>& provider) { return *share(provider); }

    template <class T> std::shared_ptr<T> share(const Provider<T>& provider)
    {
        if (auto found = m_values.find(&provider); found != m_values.end()) {
            return std::static_pointer_cast<T>(found->second);
        }
        std::shared_ptr<void> value;
        if (auto overridden = m_overrides.find(&provider); overridden != m_overrides.end()) {
            value = overridden->second(*this);
        } else {
            value = provider.create(*this);
        }
        m_values.emplace(&provider, value);
        m_creationOrder.push_back(value);
        return std::static_pointer_cast<T>(value);
    }

    // Whether the provider's value exists already (reading never happens as a side effect).
    template <class T> bool exists(const Provider<T>& provider) const
    {
        return m_values.count(&provider) != 0;
    }

private:
    std::unordered_map<const void*, std::function<std::shared_ptr<void>(ProviderContainer&)>> m_overrides;
    std::unordered_map<const void*, std::shared_ptr<void>> m_values;
    std::vector<std::shared_ptr<void>> m_creationOrder;
};

} // namespace wendaro
