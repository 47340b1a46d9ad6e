/* The simulated DSP as a Windows kernel-mode PnP function driver (docs/adspsim-driver.md).
 *
 * It hosts the same firmware model as the Linux daemon (adspsim_model.c), so that the Windows
 * library's real device path (SetupAPI enumeration, CreateFileW, overlapped DeviceIoControl) runs
 * end to end under Wine. On every device node the system attaches it to it registers the DSP
 * driver's device interface and serves the two I/O control codes of the driver interface; the
 * module state is the driver's and shared by all of its interfaces, as firmware would be. Tests
 * configure it and read its state through the control device \\.\AdspsimControl.
 *
 * Every kernel call this file makes is listed in windows/driver_imports.txt: Wine implements many
 * kernel exports as stubs that end the driver's process, and the build checks against them. */
#include <ddk/wdm.h>

#include "adspsim/driver/adspsim_driver_protocol.h"
#include "adspsim/driver/adspsim_driver_status.h"
#include "adspsim/driver/adspsim_journal.h"
#include "adspsim/model/adspsim_model.h"

#define DEVICE_KIND_CONTROL 1u
#define DEVICE_KIND_INTERFACE 2u

#define INTERFACE_ABSENT 0u    /* not listed; handles opened before fail as unplugged */
#define INTERFACE_PUBLISHED 1u /* listed and opens */
#define INTERFACE_BROKEN 2u    /* listed, but its device path leads nowhere */

/* Room for the PDO's name (\Device\NNNNNNNN under Wine), needed to repair a broken interface. */
#define PDO_NAME_CHARS 64u
/* KeDelayExecutionThread counts in 100 ns; negative is relative. */
#define HUNDRED_NS_PER_MS 10000LL

static const GUID kInterfaceClass = {
    0x75A73EF4, 0x699E, 0x4E19, {0xAC, 0xAC, 0x86, 0x31, 0xA3, 0x09, 0x5A, 0xD7}};

/* The device extension of every device object starts with its kind. */
typedef struct interface_device {
  uint32_t kind;
  uint32_t index; /* slot in g_driver.interfaces */
  PDEVICE_OBJECT self;
  PDEVICE_OBJECT lower;
  PDEVICE_OBJECT pdo;
  UNICODE_STRING link; /* the interface's symbolic link, from IoRegisterDeviceInterface */
  UNICODE_STRING pdo_name;
  WCHAR pdo_name_buffer[PDO_NAME_CHARS];
  int started;
  uint32_t state;
  /* Changes whenever the interface is removed; a handle remembers the one it was opened under. */
  uintptr_t generation;
} interface_device;

typedef struct control_device {
  uint32_t kind;
} control_device;

static struct driver_state {
  /* Guards everything below it but the queue: the model, the journal, the options in force and
   * the interfaces' states. A synchronization event, set while the lock is free: it keeps the
   * holder at PASSIVE_LEVEL, where IoSetDeviceInterfaceState must be called, and Wine 8 serves it
   * between threads (its KMUTEX deadlocks a second waiter). Not recursive. */
  KEVENT lock;
  adspsim_model model;
  adspsim_journal journal;
  adspsim_driver_options options;
  interface_device* interfaces[ADSPSIM_DRIVER_MAX_INTERFACES];
  uint32_t requests;
  PDEVICE_OBJECT control;
  int control_linked;

  /* Requests completed from the worker thread (ADSPSIM_COMPLETE_PENDING), oldest first. */
  KSPIN_LOCK queue_lock;
  LIST_ENTRY queue;
  KSEMAPHORE queue_signal; /* one count per queued request, one more to stop */
  PVOID worker;            /* the thread object, referenced */
  volatile LONG stopping;
} g_driver;

/* ---- small helpers ---- */

static void lock_driver(void) {
  KeWaitForSingleObject(&g_driver.lock, Executive, KernelMode, FALSE, NULL);
}

static void unlock_driver(void) {
  KeSetEvent(&g_driver.lock, IO_NO_INCREMENT, FALSE);
}

static NTSTATUS complete_request(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

static void fill_zero(uint8_t* bytes, size_t count) {
  size_t i;
  for (i = 0; i < count; ++i) bytes[i] = 0;
}

static uint32_t device_kind(PDEVICE_OBJECT device) {
  return *(const uint32_t*)device->DeviceExtension;
}

/* The input buffer of a request with a buffered input (every method but METHOD_NEITHER, whose
 * user address a driver must not touch unchecked). */
static const uint8_t* input_buffer(PIRP irp, ULONG code) {
  return METHOD_FROM_CTL_CODE(code) == METHOD_NEITHER
             ? NULL
             : (const uint8_t*)irp->AssociatedIrp.SystemBuffer;
}

/* The output buffer of a direct-I/O request, mapped; null for the other methods or no buffer. */
static uint8_t* output_buffer(PIRP irp, ULONG code) {
  const ULONG method = METHOD_FROM_CTL_CODE(code);
  if ((method != METHOD_OUT_DIRECT && method != METHOD_IN_DIRECT) || irp->MdlAddress == NULL)
    return NULL;
  return (uint8_t*)MmGetSystemAddressForMdlSafe(irp->MdlAddress, NormalPagePriority);
}

static adspsim_config model_config(const adspsim_driver_options* options) {
  adspsim_config config;
  size_t i;
  config.start_disabled = options->start_disabled != 0;
  for (i = 0; i < ADSPSIM_COMMAND_COUNT; ++i) config.fail_status[i] = options->fail_status[i];
  return config;
}

/* ---- interface states (called with the driver locked) ---- */

static uint32_t wanted_state(uint32_t index) {
  const adspsim_driver_interfaces* wanted = &g_driver.options.interfaces;
  if (index >= wanted->count) return INTERFACE_ABSENT;
  return index == 0 && wanted->broken_first ? INTERFACE_BROKEN : INTERFACE_PUBLISHED;
}

/* A broken interface is listed with no symbolic link behind it; this puts the link back. */
static NTSTATUS repair_link(interface_device* device) {
  if (device->pdo_name.Length == 0) return STATUS_NOT_SUPPORTED;
  return IoCreateSymbolicLink(&device->link, &device->pdo_name);
}

static NTSTATUS leave_state(interface_device* device) {
  NTSTATUS status = STATUS_SUCCESS;
  if (device->state == INTERFACE_BROKEN) status = repair_link(device);
  if (NT_SUCCESS(status)) status = IoSetDeviceInterfaceState(&device->link, FALSE);
  if (NT_SUCCESS(status)) {
    device->state = INTERFACE_ABSENT;
    ++device->generation;
  }
  return status;
}

static NTSTATUS enter_state(interface_device* device, uint32_t state) {
  NTSTATUS status = IoSetDeviceInterfaceState(&device->link, TRUE);
  if (NT_SUCCESS(status)) device->state = INTERFACE_PUBLISHED;
  if (NT_SUCCESS(status) && state == INTERFACE_BROKEN) {
    if (device->pdo_name.Length == 0) return STATUS_NOT_SUPPORTED;
    status = IoDeleteSymbolicLink(&device->link);
    if (NT_SUCCESS(status)) device->state = INTERFACE_BROKEN;
  }
  return status;
}

static NTSTATUS apply_state(interface_device* device, uint32_t state) {
  NTSTATUS status = STATUS_SUCCESS;
  if (device->state == state) return STATUS_SUCCESS;
  if (device->state == INTERFACE_BROKEN && state == INTERFACE_PUBLISHED) {
    status = repair_link(device);
    if (NT_SUCCESS(status)) device->state = INTERFACE_PUBLISHED;
    return status;
  }
  if (device->state != INTERFACE_ABSENT) status = leave_state(device);
  if (NT_SUCCESS(status) && state != INTERFACE_ABSENT) status = enter_state(device, state);
  return status;
}

/* Puts the wanted states of g_driver.options in force on every started interface. */
static NTSTATUS apply_interfaces(void) {
  NTSTATUS result = STATUS_SUCCESS;
  uint32_t i;
  for (i = 0; i < ADSPSIM_DRIVER_MAX_INTERFACES; ++i) {
    interface_device* device = g_driver.interfaces[i];
    NTSTATUS status;
    if (device == NULL || !device->started) continue;
    status = apply_state(device, wanted_state(i));
    if (!NT_SUCCESS(status) && NT_SUCCESS(result)) result = status;
  }
  return result;
}

static uint32_t published_count(void) {
  uint32_t count = 0;
  uint32_t i;
  for (i = 0; i < ADSPSIM_DRIVER_MAX_INTERFACES; ++i) {
    if (g_driver.interfaces[i] != NULL && g_driver.interfaces[i]->state != INTERFACE_ABSENT)
      ++count;
  }
  return count;
}

/* ---- requests on an interface ---- */

static int opened_before_removal(const interface_device* device, PIO_STACK_LOCATION stack) {
  return device->state == INTERFACE_ABSENT || stack->FileObject == NULL ||
         (uintptr_t)stack->FileObject->FsContext != device->generation;
}

static void wait_for_delay(uint32_t delay_ms) {
  LARGE_INTEGER interval;
  if (delay_ms == 0) return;
  interval.QuadPart = -(LONGLONG)delay_ms * HUNDRED_NS_PER_MS;
  KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

static uint32_t current_delay(void) {
  uint32_t delay_ms;
  lock_driver();
  delay_ms = g_driver.options.delay_ms;
  unlock_driver();
  return delay_ms;
}

/* Hands the request to the model and completes it. Returns the completion status. */
static NTSTATUS serve_request(PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  interface_device* device = (interface_device*)stack->DeviceObject->DeviceExtension;
  const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
  const ULONG header_bytes = stack->Parameters.DeviceIoControl.InputBufferLength;
  const ULONG data_bytes = stack->Parameters.DeviceIoControl.OutputBufferLength;
  const uint8_t* header = input_buffer(irp, code);
  uint8_t* data = output_buffer(irp, code);
  uint32_t status;
  wait_for_delay(current_delay());
  lock_driver();
  if (opened_before_removal(device, stack)) {
    status = ADSPSIM_STATUS_DEVICE_REMOVED; /* never reaches the module */
  } else {
    status = adspsim_model_request(&g_driver.model, code, header, header_bytes, data, data_bytes);
    adspsim_journal_record(&g_driver.journal, device->index, code, header, header_bytes, data,
                           data_bytes, status);
    ++g_driver.requests;
  }
  unlock_driver();
  /* Only an answered query returns bytes: the system copies Information bytes back. */
  return complete_request(
      irp, (NTSTATUS)adspsim_ntstatus_of(status),
      status == ADSPSIM_STATUS_SUCCESS && code != ADSPSIM_IOCTL_COMMAND ? data_bytes : 0);
}

static void queue_request(PIRP irp) {
  KIRQL irql;
  IoMarkIrpPending(irp);
  KeAcquireSpinLock(&g_driver.queue_lock, &irql);
  InsertTailList(&g_driver.queue, &irp->Tail.Overlay.ListEntry);
  KeReleaseSpinLock(&g_driver.queue_lock, irql);
  KeReleaseSemaphore(&g_driver.queue_signal, IO_NO_INCREMENT, 1, FALSE);
}

static PIRP next_queued_request(void) {
  PIRP irp = NULL;
  KIRQL irql;
  KeAcquireSpinLock(&g_driver.queue_lock, &irql);
  if (!IsListEmpty(&g_driver.queue))
    irp = CONTAINING_RECORD(RemoveHeadList(&g_driver.queue), IRP, Tail.Overlay.ListEntry);
  KeReleaseSpinLock(&g_driver.queue_lock, irql);
  return irp;
}

static VOID NTAPI worker_main(PVOID context) {
  (void)context;
  for (;;) {
    PIRP irp;
    KeWaitForSingleObject(&g_driver.queue_signal, Executive, KernelMode, FALSE, NULL);
    irp = next_queued_request();
    if (irp != NULL) {
      (void)serve_request(irp);
    } else if (g_driver.stopping) {
      break;
    }
  }
  PsTerminateSystemThread(STATUS_SUCCESS);
}

static uint32_t current_completion(void) {
  uint32_t completion;
  lock_driver();
  completion = g_driver.options.completion;
  unlock_driver();
  return completion;
}

static NTSTATUS interface_request(PIRP irp) {
  if (current_completion() == ADSPSIM_COMPLETE_PENDING) {
    queue_request(irp);
    return STATUS_PENDING;
  }
  return serve_request(irp);
}

/* ---- requests on the control device ---- */

typedef struct control_call {
  const uint8_t* input;
  ULONG input_bytes;
  uint8_t* output;
  ULONG output_bytes;
  ULONG_PTR answered; /* bytes of output written */
} control_call;

static NTSTATUS control_dump(control_call* call) {
  size_t length;
  if (call->output == NULL) return STATUS_BUFFER_TOO_SMALL;
  lock_driver();
  length = adspsim_model_dump(&g_driver.model, NULL, 0);
  if (length < call->output_bytes)
    (void)adspsim_model_dump(&g_driver.model, (char*)call->output, call->output_bytes);
  unlock_driver();
  if (length >= call->output_bytes) return STATUS_BUFFER_TOO_SMALL;
  fill_zero(call->output + length, call->output_bytes - length);
  call->answered = call->output_bytes;
  return STATUS_SUCCESS;
}

static NTSTATUS control_restart(const control_call* call) {
  adspsim_driver_options options;
  adspsim_config config;
  NTSTATUS status;
  if (call->input == NULL || call->input_bytes != sizeof options) return STATUS_INVALID_PARAMETER;
  RtlCopyMemory(&options, call->input, sizeof options);
  if (!adspsim_driver_options_valid(&options)) return STATUS_INVALID_PARAMETER;
  config = model_config(&options);
  lock_driver();
  g_driver.options = options;
  adspsim_model_init(&g_driver.model, &config);
  adspsim_journal_clear(&g_driver.journal);
  g_driver.requests = 0;
  status = apply_interfaces();
  unlock_driver();
  return status;
}

static NTSTATUS control_set_interfaces(const control_call* call) {
  adspsim_driver_interfaces interfaces;
  NTSTATUS status;
  if (call->input == NULL || call->input_bytes != sizeof interfaces)
    return STATUS_INVALID_PARAMETER;
  RtlCopyMemory(&interfaces, call->input, sizeof interfaces);
  if (!adspsim_driver_interfaces_valid(&interfaces)) return STATUS_INVALID_PARAMETER;
  lock_driver();
  g_driver.options.interfaces = interfaces;
  status = apply_interfaces();
  unlock_driver();
  return status;
}

static NTSTATUS control_read_journal(control_call* call) {
  uint32_t first;
  size_t written;
  if (call->input == NULL || call->input_bytes != sizeof first) return STATUS_INVALID_PARAMETER;
  if (call->output == NULL) return STATUS_BUFFER_TOO_SMALL;
  RtlCopyMemory(&first, call->input, sizeof first);
  lock_driver();
  written = adspsim_journal_read(&g_driver.journal, first, call->output, call->output_bytes);
  unlock_driver();
  if (written == 0) return STATUS_BUFFER_TOO_SMALL;
  call->answered = written;
  return STATUS_SUCCESS;
}

static void count_interfaces(adspsim_driver_info* info) {
  uint32_t i;
  for (i = 0; i < ADSPSIM_DRIVER_MAX_INTERFACES; ++i) {
    if (g_driver.interfaces[i] == NULL) continue;
    ++info->interfaces_attached;
    if (g_driver.interfaces[i]->started) ++info->interfaces_started;
  }
  info->interfaces_published = published_count();
}

static NTSTATUS control_info(control_call* call) {
  adspsim_driver_info info;
  if (call->output == NULL || call->output_bytes < sizeof info) return STATUS_BUFFER_TOO_SMALL;
  RtlZeroMemory(&info, sizeof info);
  info.record_bytes = sizeof info;
  lock_driver();
  count_interfaces(&info);
  info.requests = g_driver.requests;
  info.next_sequence = g_driver.journal.next_sequence;
  info.options = g_driver.options;
  unlock_driver();
  RtlCopyMemory(call->output, &info, sizeof info);
  call->answered = sizeof info;
  return STATUS_SUCCESS;
}

static NTSTATUS control_request(PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
  control_call call;
  NTSTATUS status;
  call.input = input_buffer(irp, code);
  call.input_bytes = call.input != NULL ? stack->Parameters.DeviceIoControl.InputBufferLength : 0;
  call.output = output_buffer(irp, code);
  call.output_bytes = stack->Parameters.DeviceIoControl.OutputBufferLength;
  call.answered = 0;
  switch (code) {
    case ADSPSIM_DRIVER_DUMP:
      status = control_dump(&call);
      break;
    case ADSPSIM_DRIVER_RESTART:
      status = control_restart(&call);
      break;
    case ADSPSIM_DRIVER_SET_INTERFACES:
      status = control_set_interfaces(&call);
      break;
    case ADSPSIM_DRIVER_READ_JOURNAL:
      status = control_read_journal(&call);
      break;
    case ADSPSIM_DRIVER_INFO:
      status = control_info(&call);
      break;
    default:
      status = STATUS_INVALID_DEVICE_REQUEST;
      break;
  }
  return complete_request(irp, status, NT_SUCCESS(status) ? call.answered : 0);
}

/* ---- dispatch routines ---- */

static NTSTATUS NTAPI dispatch_create(PDEVICE_OBJECT device, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  if (device_kind(device) == DEVICE_KIND_INTERFACE && stack->FileObject != NULL) {
    const interface_device* interface = (const interface_device*)device->DeviceExtension;
    lock_driver();
    stack->FileObject->FsContext = (PVOID)interface->generation;
    unlock_driver();
  }
  return complete_request(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS NTAPI dispatch_close(PDEVICE_OBJECT device, PIRP irp) {
  (void)device;
  return complete_request(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS NTAPI dispatch_device_control(PDEVICE_OBJECT device, PIRP irp) {
  if (device_kind(device) == DEVICE_KIND_CONTROL) return control_request(irp);
  return interface_request(irp);
}

static NTSTATUS NTAPI lower_completed(PDEVICE_OBJECT device, PIRP irp, PVOID context) {
  (void)device;
  (void)irp;
  KeSetEvent((PKEVENT)context, IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED; /* the IRP is ours again */
}

/* Sends the IRP down and waits until the lower driver has completed it. */
static NTSTATUS forward_and_wait(interface_device* device, PIRP irp) {
  KEVENT completed;
  NTSTATUS status;
  KeInitializeEvent(&completed, NotificationEvent, FALSE);
  IoCopyCurrentIrpStackLocationToNext(irp);
  IoSetCompletionRoutine(irp, lower_completed, &completed, TRUE, TRUE, TRUE);
  status = IoCallDriver(device->lower, irp);
  if (status == STATUS_PENDING) {
    KeWaitForSingleObject(&completed, Executive, KernelMode, FALSE, NULL);
    status = irp->IoStatus.Status;
  }
  return status;
}

static NTSTATUS pass_down(interface_device* device, PIRP irp) {
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(device->lower, irp);
}

/* The bus driver starts the device first; then the interface takes the state the options want. */
static NTSTATUS start_device(interface_device* device, PIRP irp) {
  NTSTATUS status = forward_and_wait(device, irp);
  if (NT_SUCCESS(status)) {
    lock_driver();
    device->started = 1;
    (void)apply_state(device, wanted_state(device->index));
    unlock_driver();
  }
  return complete_request(irp, status, irp->IoStatus.Information);
}

static void withdraw_interface(interface_device* device) {
  lock_driver();
  if (device->state != INTERFACE_ABSENT) (void)leave_state(device);
  device->started = 0;
  unlock_driver();
}

static NTSTATUS remove_device(interface_device* device, PIRP irp) {
  NTSTATUS status;
  withdraw_interface(device);
  lock_driver();
  g_driver.interfaces[device->index] = NULL;
  unlock_driver();
  irp->IoStatus.Status = STATUS_SUCCESS;
  status = pass_down(device, irp);
  IoDetachDevice(device->lower);
  RtlFreeUnicodeString(&device->link);
  IoDeleteDevice(device->self);
  return status;
}

static NTSTATUS NTAPI dispatch_pnp(PDEVICE_OBJECT device, PIRP irp) {
  interface_device* interface = (interface_device*)device->DeviceExtension;
  if (device_kind(device) != DEVICE_KIND_INTERFACE)
    return complete_request(irp, STATUS_NOT_SUPPORTED, 0);
  switch (IoGetCurrentIrpStackLocation(irp)->MinorFunction) {
    case IRP_MN_START_DEVICE:
      return start_device(interface, irp);
    case IRP_MN_REMOVE_DEVICE:
      return remove_device(interface, irp);
    case IRP_MN_SURPRISE_REMOVAL:
      withdraw_interface(interface);
      irp->IoStatus.Status = STATUS_SUCCESS;
      return pass_down(interface, irp);
    case IRP_MN_QUERY_REMOVE_DEVICE:
    case IRP_MN_CANCEL_REMOVE_DEVICE:
    case IRP_MN_QUERY_STOP_DEVICE:
    case IRP_MN_CANCEL_STOP_DEVICE:
    case IRP_MN_STOP_DEVICE:
      irp->IoStatus.Status = STATUS_SUCCESS;
      return pass_down(interface, irp);
    default:
      /* IoRegisterDeviceInterface's IRP_MN_QUERY_ID requests among them: the bus answers. */
      return pass_down(interface, irp);
  }
}

/* ---- devices ---- */

static void read_pdo_name(interface_device* device) {
  ULONG length = 0;
  device->pdo_name.Buffer = device->pdo_name_buffer;
  device->pdo_name.MaximumLength = sizeof device->pdo_name_buffer;
  device->pdo_name.Length = 0;
  if (!NT_SUCCESS(IoGetDeviceProperty(device->pdo, DevicePropertyPhysicalDeviceObjectName,
                                      sizeof device->pdo_name_buffer, device->pdo_name_buffer,
                                      &length)) ||
      length < sizeof(WCHAR))
    return;
  device->pdo_name.Length = (USHORT)(length - sizeof(WCHAR)); /* without the terminator */
}

static int free_slot(void) {
  int i;
  for (i = 0; i < (int)ADSPSIM_DRIVER_MAX_INTERFACES; ++i) {
    if (g_driver.interfaces[i] == NULL) return i;
  }
  return -1;
}

static NTSTATUS attach_interface(interface_device* device) {
  NTSTATUS status;
  device->lower = IoAttachDeviceToDeviceStack(device->self, device->pdo);
  if (device->lower == NULL) return STATUS_NO_SUCH_DEVICE;
  /* Sends IRP_MN_QUERY_ID down this stack, so it comes after the attachment. */
  status = IoRegisterDeviceInterface(device->pdo, &kInterfaceClass, NULL, &device->link);
  if (!NT_SUCCESS(status)) IoDetachDevice(device->lower);
  return status;
}

static NTSTATUS NTAPI add_device(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
  PDEVICE_OBJECT fdo;
  interface_device* device;
  NTSTATUS status;
  int slot;
  lock_driver();
  slot = free_slot();
  unlock_driver();
  if (slot < 0) return STATUS_INSUFFICIENT_RESOURCES;
  status =
      IoCreateDevice(driver, sizeof(interface_device), NULL, FILE_DEVICE_UNKNOWN, 0, FALSE, &fdo);
  if (!NT_SUCCESS(status)) return status;
  device = (interface_device*)fdo->DeviceExtension;
  RtlZeroMemory(device, sizeof *device);
  device->kind = DEVICE_KIND_INTERFACE;
  device->index = (uint32_t)slot;
  device->self = fdo;
  device->pdo = pdo;
  read_pdo_name(device);
  status = attach_interface(device);
  if (!NT_SUCCESS(status)) {
    IoDeleteDevice(fdo);
    return status;
  }
  fdo->Flags |= DO_DIRECT_IO;
  fdo->Flags &= ~DO_DEVICE_INITIALIZING;
  lock_driver();
  g_driver.interfaces[slot] = device;
  unlock_driver();
  return STATUS_SUCCESS;
}

static NTSTATUS create_control_device(PDRIVER_OBJECT driver) {
  UNICODE_STRING name;
  UNICODE_STRING link;
  NTSTATUS status;
  RtlInitUnicodeString(&name, ADSPSIM_DRIVER_CONTROL_DEVICE);
  status = IoCreateDevice(driver, sizeof(control_device), &name, FILE_DEVICE_UNKNOWN, 0, FALSE,
                          &g_driver.control);
  if (!NT_SUCCESS(status)) return status;
  ((control_device*)g_driver.control->DeviceExtension)->kind = DEVICE_KIND_CONTROL;
  g_driver.control->Flags |= DO_DIRECT_IO;
  g_driver.control->Flags &= ~DO_DEVICE_INITIALIZING;
  RtlInitUnicodeString(&link, ADSPSIM_DRIVER_CONTROL_LINK);
  status = IoCreateSymbolicLink(&link, &name);
  g_driver.control_linked = NT_SUCCESS(status);
  return status;
}

static void delete_control_device(void) {
  UNICODE_STRING link;
  if (g_driver.control_linked) {
    RtlInitUnicodeString(&link, ADSPSIM_DRIVER_CONTROL_LINK);
    (void)IoDeleteSymbolicLink(&link);
    g_driver.control_linked = 0;
  }
  if (g_driver.control != NULL) IoDeleteDevice(g_driver.control);
  g_driver.control = NULL;
}

static NTSTATUS start_worker(void) {
  HANDLE thread;
  NTSTATUS status =
      PsCreateSystemThread(&thread, THREAD_ALL_ACCESS, NULL, NULL, NULL, worker_main, NULL);
  if (!NT_SUCCESS(status)) return status;
  /* The thread object, not the handle, is what unloading waits for. No object type is named:
   * the handle is the driver's own, and PsThreadType is a data import, which this build would
   * read through its import thunk. */
  status = ObReferenceObjectByHandle(thread, SYNCHRONIZE, NULL, KernelMode, &g_driver.worker, NULL);
  ZwClose(thread);
  if (!NT_SUCCESS(status)) {
    g_driver.worker = NULL;
    InterlockedExchange(&g_driver.stopping, 1); /* the thread ends at once */
    KeReleaseSemaphore(&g_driver.queue_signal, IO_NO_INCREMENT, 1, FALSE);
  }
  return status;
}

static void stop_worker(void) {
  if (g_driver.worker == NULL) return;
  InterlockedExchange(&g_driver.stopping, 1);
  KeReleaseSemaphore(&g_driver.queue_signal, IO_NO_INCREMENT, 1, FALSE);
  KeWaitForSingleObject(g_driver.worker, Executive, KernelMode, FALSE, NULL);
  ObDereferenceObject(g_driver.worker);
  g_driver.worker = NULL;
}

static VOID NTAPI driver_unload(PDRIVER_OBJECT driver) {
  (void)driver;
  stop_worker();
  delete_control_device();
}

static void init_state(void) {
  adspsim_config config;
  KeInitializeEvent(&g_driver.lock, SynchronizationEvent, TRUE);
  KeInitializeSpinLock(&g_driver.queue_lock);
  InitializeListHead(&g_driver.queue);
  KeInitializeSemaphore(&g_driver.queue_signal, 0, MAXLONG);
  g_driver.options = adspsim_driver_default_options();
  config = model_config(&g_driver.options);
  adspsim_model_init(&g_driver.model, &config);
  adspsim_journal_clear(&g_driver.journal);
}

NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registry_path);

NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registry_path) {
  NTSTATUS status;
  (void)registry_path;
  init_state();
  driver->MajorFunction[IRP_MJ_CREATE] = dispatch_create;
  driver->MajorFunction[IRP_MJ_CLEANUP] = dispatch_close;
  driver->MajorFunction[IRP_MJ_CLOSE] = dispatch_close;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = dispatch_device_control;
  driver->MajorFunction[IRP_MJ_PNP] = dispatch_pnp;
  driver->DriverExtension->AddDevice = add_device;
  driver->DriverUnload = driver_unload;
  status = create_control_device(driver);
  if (NT_SUCCESS(status)) status = start_worker();
  if (!NT_SUCCESS(status)) delete_control_device();
  return status;
}
