// A painter opened on a still player against the recording engine, and helpers that hand it
// data blocks the way a data source does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decode/DataCallback.h"
#include "host/StillPlayer.h"
#include "painter/IvsPaint.h"
#include "support/RecordingEngine.h"
#include "support/RecordingSdk.h"

namespace decode_test {

using VKM::PortBinding;

constexpr int kPort = 3;

class DecodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both stand-ins start clean: the painter's feeds reach the SDK too.
        rec::ResetSdk();
        rec::Reset();
        m_paint.Open(reinterpret_cast<HWND>(0x1234), kPort, &m_player, 0);
        rec::Reset();
    }

    // A new painter in the old one's place, set up as the test's fixture sets it up: a case that
    // needs state that nothing clears (the notification state) unset starts from here.
    void RenewPainter() {
        m_painter.emplace(kPort);
        SetUp();
    }

    PortBinding* Binding() { return m_paint.GetContext(); }

    // Hands the block over in a heap buffer of exactly nLen bytes, so that a read past the
    // block is caught by the address sanitizer; returns the block as the callback left it.
    std::vector<uint8_t> Feed(const void* pData, size_t nSize, int nType, int nParam = 0) {
        return FeedLen(pData, nSize, nType, static_cast<int>(nSize), nParam);
    }
    std::vector<uint8_t> FeedLen(const void* pData, size_t nSize, int nType, int nLen, int nParam = 0) {
        std::unique_ptr<uint8_t[]> pBlock(new uint8_t[nSize ? nSize : 1]);
        if (nSize) memcpy(pBlock.get(), pData, nSize);
        VKM::Callbacks::DataCallback(pBlock.get(), nType, nLen, nParam, nullptr, Binding());
        return std::vector<uint8_t>(pBlock.get(), pBlock.get() + nSize);
    }
    // A kind-5 text, with or without its NUL counted in nLen.
    void FeedText(const std::string& strText, bool bCountNul = false) {
        Feed(strText.c_str(), strText.size() + (bCountNul ? 1 : 0), 5);
    }

    // The calls after the two hold-time calls, which every accepted block starts with.
    std::vector<rec::Call> DataCalls() {
        std::vector<rec::Call> calls = rec::Calls();
        if (calls.size() >= 2 && calls[0].name == "SetHoldFrames" && calls[1].name == "SetHoldFrames")
            calls.erase(calls.begin(), calls.begin() + 2);
        return calls;
    }

    host::StillPlayer m_player{25, 77};
    std::optional<VKM::CIvsPaint> m_painter{std::in_place, kPort};
    VKM::CIvsPaint& m_paint = *m_painter;  // emplace reuses the storage, so this stays valid
};

// A little-endian 16-bit value into a byte buffer.
inline void PutU16(std::vector<uint8_t>& buf, size_t nOffset, unsigned v) {
    buf[nOffset] = static_cast<uint8_t>(v & 0xFF);
    buf[nOffset + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

inline int16_t GetI16(const std::vector<uint8_t>& buf, size_t nOffset) {
    return static_cast<int16_t>(buf[nOffset] | (buf[nOffset + 1] << 8));
}

}  // namespace decode_test
