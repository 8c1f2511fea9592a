// Intrusively counted shared objects and the holders that keep them alive.
//
// Every count in the process changes under one spin lock; the holder that
// drops the reference at count 1 destroys the object, outside the lock.
#pragma once

class CxPointerObject {
public:
    CxPointerObject() = default;
    CxPointerObject(const CxPointerObject&) = delete;
    CxPointerObject& operator=(const CxPointerObject&) = delete;
    virtual ~CxPointerObject() = default;

    int RefCount() const;

    // Destroys the object when no holder holds it.
    static void DeleteIfUnreferenced(CxPointerObject* object);

private:
    friend class CxAutoPointer;
    int ref_count_ = 0;
};

class CxAutoPointer {
public:
    CxAutoPointer() = default;
    explicit CxAutoPointer(CxPointerObject* object);
    CxAutoPointer(const CxAutoPointer& other);
    CxAutoPointer& operator=(const CxAutoPointer& other);
    virtual ~CxAutoPointer();

    // Takes a reference to `object` (before dropping the held one, so that
    // assigning the held object again keeps it alive).
    void Assign(CxPointerObject* object);
    // Drops the held reference; the holder is empty afterwards.
    void Reset();
    // Like Reset, but returns the object when it survives, null when it was destroyed.
    CxPointerObject* ResetAndGet();
    // Lowers the count without ever destroying, empties the holder and
    // returns the object; the caller now owns what the reference meant.
    CxPointerObject* Detach();

    CxPointerObject* Get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    CxPointerObject* object_ = nullptr;
};

template <class T>
class CxAutoCastPointer : public CxAutoPointer {
public:
    CxAutoCastPointer() = default;
    explicit CxAutoCastPointer(T* object) : CxAutoPointer(object) {}

    void Assign(T* object) { CxAutoPointer::Assign(object); }
    T* Get() const { return static_cast<T*>(CxAutoPointer::Get()); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
};
