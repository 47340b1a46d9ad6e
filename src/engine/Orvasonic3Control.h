/* Coefficient engine of the render effect chain.
 *
 * The engine turns render-set parameter values into the 32-bit words the effect module on the DSP
 * reads. It owns no memory and keeps no state of its own: everything lives in three blocks that
 * the caller provides (Params, Coefs, States), so the blocks may sit anywhere 8-byte aligned, for
 * example back to back in a section shared between processes. The engine never allocates, never
 * raises an exception and takes no lock; calls on the same blocks must be serialised by the
 * caller.
 */
#ifndef ORVASONIC3CONTROL_H
#define ORVASONIC3CONTROL_H

#include <stdint.h>

/* The results of the calls below that a caller tells apart; every other value is a failure. */
#define ORVASONIC3CONTROL_OK 0
#define ORVASONIC3CONTROL_NOT_HANDLED 4 /* identifier not handled: nothing done or built */

/* The largest binary coefficient block the engine declares: every block buffer offers this many
 * bytes. */
#define ORVASONIC3CONTROL_MAX_BLOCK_BYTES 4096

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the byte sizes of the three blocks (3280, 2648, 5344) and answers ORVASONIC3CONTROL_OK.
 * Answers a failure code and writes nothing when any pointer is null. */
int32_t Orvasonic3Control_MemorySize(uint32_t* paramsSize, uint32_t* coefsSize,
                                     uint32_t* statesSize);

/* Resets the three blocks to the initial state of the chain at sample rate fs (Hz). The blocks must
 * be valid and of the sizes above; no argument is checked. */
void Orvasonic3Control_Initialize(void* params, void* coefs, void* states, double fs);

/* Stores one parameter value and recomputes the Coefs words that depend on it.
 * ORVASONIC3CONTROL_OK: handled; 2: params or coefs null (nothing done);
 * ORVASONIC3CONTROL_NOT_HANDLED: identifier not handled (nothing done). */
int32_t Orvasonic3Control_SetParameter(void* params, void* coefs, uint32_t id, double value);

/* Packs the Coefs words that parameter id selects into buffer as one binary coefficient block
 * (block id, payload length, payload words). On entry *size is the buffer capacity, on return the
 * block's total length. ORVASONIC3CONTROL_OK: block built; 1: size query (buffer null,
 * *size = ORVASONIC3CONTROL_MAX_BLOCK_BYTES); 2: null coefs, size or blockId; 3: capacity below
 * ORVASONIC3CONTROL_MAX_BLOCK_BYTES; ORVASONIC3CONTROL_NOT_HANDLED: identifier without a block (an
 * 8-byte empty block). */
int32_t Orvasonic3Control_CreateBinaryCoefficientsArray(const void* coefs, uint32_t id,
                                                        uint32_t* blockId, void* buffer,
                                                        int32_t* size);

#ifdef __cplusplus
}
#endif

#endif /* ORVASONIC3CONTROL_H */
