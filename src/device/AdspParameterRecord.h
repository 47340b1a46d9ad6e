// The SetParameter data record of one session, kept from request to request: allocated and zeroed
// once, then every request rewrites the record's head and block and zeroes only what an earlier
// block may have left behind the new one, so that a change does not write 64 KB of zeros. A
// record that the channel may have written (a driver may write all of a command's output buffer)
// or whose request failed is taken as wholly changed: its whole tail is zeroed before the next
// request. No request carries a non-zero byte after its block.
//
// Threading: none of its own. Its owner serialises every use (CIntelHaswellManage uses it only
// while it holds the session lock, and calls on one handle do not overlap).
#pragma once

#include <cstdint>
#include <memory>

#include "device/AdspDevice.h"

class AdspParameterRecord {
 public:
  AdspParameterRecord() = default;  // holds no record until Allocate
  AdspParameterRecord(const AdspParameterRecord&) = delete;
  AdspParameterRecord& operator=(const AdspParameterRecord&) = delete;

  // Allocates the record, all zero, unless one is held already. false, holding none, when memory
  // runs out.
  [[nodiscard]] bool Allocate() noexcept;
  [[nodiscard]] bool IsAllocated() const noexcept { return m_pRequest != nullptr; }

  // Wraps the binary coefficient block `block` (`blockBytes` bytes, its own head included) as
  // block `blockId` into the record (reserved word 0, the byte 1, the zero word, the block size,
  // the block, zeros to the end) and sends it in one SetParameter request on `device` under
  // `header`: the channel's result. kAdspRequestFailed, with nothing sent, when no record is held,
  // `block` is null or `blockBytes` is 0 or larger than the record's block area.
  [[nodiscard]] int32_t Send(AdspDevice& device, AdspRequestHeader& header, uint32_t blockId,
                             const uint8_t* block, uint32_t blockBytes) noexcept;

  // Zeroes what the last request may have left in the block area (all of it after a request
  // that may have written the record or failed, else the last block), so that the next Send
  // only copies its block in. Send does it itself when it was not done: this is for a caller
  // that has a better moment for it than the request's own (before taking the session lock).
  void ClearBlockArea() noexcept;

  // The record as the last request left it; null while none is held.
  [[nodiscard]] const AdspParameterRequest* Record() const noexcept { return m_pRequest.get(); }

 private:
  void Fill(uint32_t blockId, const uint8_t* block, uint32_t blockBytes) noexcept;

  std::unique_ptr<AdspParameterRequest> m_pRequest;
  // Bytes of the block area, from its start, that may not be zero: the last block's length, or
  // the whole area after a request that may have written the record or failed.
  uint32_t m_nDirtyBytes = 0;
};
