// Counted buffers for the variable-length data of the station and system
// APIs (lists, user names, passwords, ...). Every allocation is zero-filled
// with a wipe the compiler cannot drop before it is freed, because these
// buffers may hold secrets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

void wipe_bytes(void* bytes, size_t size);

template <class Unit>
class WipedBuffer {
public:
    // An allocation of one unit with count 0.
    WipedBuffer() { Allocate(0); }
    // `count` zero units.
    explicit WipedBuffer(uint32_t count) { Allocate(count); }
    WipedBuffer(const Unit* units, uint32_t count) : WipedBuffer(count) { Assign(units, count); }
    ~WipedBuffer() { Release(); }

    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;
    // The moved-from buffer is left empty (count 0, no allocation).
    WipedBuffer(WipedBuffer&& other) noexcept : units_(other.units_), count_(other.count_) {
        other.units_ = nullptr;
        other.count_ = 0;
    }
    WipedBuffer& operator=(WipedBuffer&& other) noexcept {
        if (this != &other) {
            Release();
            units_ = other.units_;
            count_ = other.count_;
            other.units_ = nullptr;
            other.count_ = 0;
        }
        return *this;
    }

    uint32_t Count() const { return count_; }
    size_t SizeBytes() const { return static_cast<size_t>(count_) * sizeof(Unit); }
    Unit* Data() { return units_; }
    const Unit* Data() const { return units_; }
    std::span<Unit> Units() { return {units_, count_}; }
    std::span<const Unit> Units() const { return {units_, count_}; }

    // Reallocates when the count differs (the old units are wiped first),
    // then zero-fills every unit.
    void Resize(uint32_t count) {
        if (count != count_ || !units_) {
            Release();
            Allocate(count);
        } else {
            wipe_bytes(units_, AllocatedBytes());
        }
    }

    void Assign(const Unit* units, uint32_t count) {
        Resize(count);
        for (uint32_t index = 0; index < count; ++index) units_[index] = units[index];
    }

private:
    size_t AllocatedBytes() const { return static_cast<size_t>(count_ == 0 ? 1 : count_) * sizeof(Unit); }
    void Allocate(uint32_t count) {
        units_ = new Unit[count == 0 ? 1 : count]();
        count_ = count;
    }
    void Release() {
        if (!units_) return;
        wipe_bytes(units_, AllocatedBytes());
        delete[] units_;
        units_ = nullptr;
        count_ = 0;
    }

    Unit* units_ = nullptr;
    uint32_t count_ = 0;
};

// Lists and other byte data of the APIs; the count is the length in bytes.
using ByteBuffer = WipedBuffer<uint8_t>;
// UTF-16LE texts of the APIs; the count is in 16-bit units.
using WideBuffer = WipedBuffer<uint16_t>;

// Assignment from a counted text of the other width: reallocate when the
// count differs, then copy_units for the count (narrowing keeps low bytes).
void assign_units(ByteBuffer& destination, const uint16_t* source, uint32_t count);
void assign_units(ByteBuffer& destination, const WideBuffer& source);
void assign_units(WideBuffer& destination, const uint8_t* source, uint32_t count);
void assign_units(WideBuffer& destination, const ByteBuffer& source);
