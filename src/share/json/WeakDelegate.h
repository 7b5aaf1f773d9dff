#pragma once

#include <QObject>
#include <QPointer>

// A delegate held without ownership that goes quiet once its owner is destroyed: when the
// delegate is (also) a QObject its lifetime is tracked, so a late report reaches nobody
// instead of a dangling pointer.
template<typename T>
class WeakDelegate
{
public:
    WeakDelegate() = default;
    WeakDelegate(T *delegate) { *this = delegate; }
    WeakDelegate &operator=(T *delegate)
    {
        m_delegate = delegate;
        m_guard = dynamic_cast<QObject *>(delegate);
        m_tracked = !m_guard.isNull();
        return *this;
    }
    T *get() const { return (m_tracked && m_guard.isNull()) ? nullptr : m_delegate; }
    explicit operator bool() const { return get() != nullptr; }
    T *operator->() const { return get(); }
    // The raw pointer as set, for identity checks only (never called through).
    T *raw() const { return m_delegate; }

private:
    T *m_delegate = nullptr;
    QPointer<QObject> m_guard;
    bool m_tracked = false;
};
