#pragma once

// The fuzz input read front to back: the choices a fuzz target makes and
// the bytes it feeds. Once the input is used up, every choice is 0 and no
// bytes are left.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

class FuzzInput {
public:
    FuzzInput(const uint8_t* bytes, size_t length) : data(bytes), size(length) {}

    bool Empty() const { return position == size; }
    size_t Left() const { return size - position; }

    uint8_t Byte() { return Empty() ? 0 : data[position++]; }

    // A number from 0 to limit - 1, from two bytes.
    int Below(int limit) {
        const int low = Byte();
        const int high = Byte();
        return (low | (high << 8)) % limit;
    }

    // Copies up to count bytes into destination; returns how many there were.
    int Copy(uint8_t* destination, int count) {
        const int copied = static_cast<int>(std::min<size_t>(static_cast<size_t>(count), size - position));
        if (copied == 0) {
            return 0;
        }
        std::memcpy(destination, data + position, static_cast<size_t>(copied));
        position += static_cast<size_t>(copied);
        return copied;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};
