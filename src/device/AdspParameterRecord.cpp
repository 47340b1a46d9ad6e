#include "device/AdspParameterRecord.h"

#include <cstring>
#include <new>

bool AdspParameterRecord::Allocate() noexcept {
  if (m_pRequest) return true;
  // Value-initialised: the record starts all zero, so its tail needs no zeroing before the first
  // request.
  m_pRequest.reset(new (std::nothrow) AdspParameterRequest());
  m_nDirtyBytes = 0;
  return m_pRequest != nullptr;
}

int32_t AdspParameterRecord::Send(AdspDevice& device, AdspRequestHeader& header, uint32_t blockId,
                                  const uint8_t* block, uint32_t blockBytes) noexcept {
  if (!m_pRequest || block == nullptr || blockBytes == 0 || blockBytes > kAdspBlockAreaBytes)
    return kAdspRequestFailed;
  Fill(blockId, block, blockBytes);
  const int32_t result = device.SetParameter(header, *m_pRequest);
  // A failed request may have been cut off anywhere in the driver; one that succeeded may have
  // been written all over where the channel allows it. The request has let go of the record
  // either way (the channel waits for a cancelled one), so the next Fill may rewrite it.
  if (result != kAdspSuccess || device.SetParameterMayWriteData())
    m_nDirtyBytes = kAdspBlockAreaBytes;
  return result;
}

void AdspParameterRecord::ClearBlockArea() noexcept {
  if (!m_pRequest) return;
  std::memset(m_pRequest->Block, 0, m_nDirtyBytes);
  m_nDirtyBytes = 0;
}

void AdspParameterRecord::Fill(uint32_t blockId, const uint8_t* block,
                               uint32_t blockBytes) noexcept {
  AdspParameterRequest& request = *m_pRequest;
  request.Reserved = 0;
  request.BlockId = blockId;
  request.One = 1;
  request.Zero = 0;
  request.BlockSize = blockBytes;
  std::memcpy(request.Block, block, blockBytes);
  if (m_nDirtyBytes > blockBytes)
    std::memset(request.Block + blockBytes, 0, m_nDirtyBytes - blockBytes);
  m_nDirtyBytes = blockBytes;
}
