# Run-time start-up of the .COM program and the two gateways to the machine: software
# interrupts and far calls, both through a RegisterSet (see machine_calls.h).
#
# The compiler's 16-bit code is 32-bit code with size prefixes: every pointer is a 32-bit
# offset whose upper half must stay zero, and CS = DS = ES = SS throughout (the tiny model).

        .code16gcc

        .section .startup, "ax"
        .globl  _start
_start:
        cld
        movzwl  %sp, %esp               # the upper half of ESP is undefined at load
        xorl    %ebp, %ebp

        # Keep 64 KB for the program (code, data and stack); the rest becomes the DOS heap.
        movw    $0x1000, %bx
        movb    $0x4A, %ah
        int     $0x21
        jnc     1f
        movw    $0x4C08, %ax            # not even 64 KB: "insufficient memory"
        int     $0x21
1:
        # The module state area and every uninitialised global start at zero.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb

        # Device errors fail the DOS call instead of asking the user (DOS restores this
        # vector from the PSP when the process ends).
        movw    $0x2524, %ax
        movw    $CriticalErrorHandler, %dx
        int     $0x21

        calll   _Z11ProgramMainv         # ProgramMain()
        movw    $0x4C00, %ax
        int     $0x21

# INT 24h: note the device error number (DI low byte) and fail the call.
CriticalErrorHandler:
        pushw   %di
        andw    $0x00FF, %di
        incw    %di
        movw    %di, %cs:DeviceErrorPlusOne
        popw    %di
        movb    $3, %al
        iretw

        .text

# Register image on the stack frame of the gateways: the RegisterSet pointer is kept on the
# stack (SS-relative), so the call may load any DS.
#   RegisterSet: eax 0, ebx 4, ecx 8, edx 12, esi 16, edi 20, ebp 24, ds 28, es 30, flags 32.
.macro LOAD_REGISTERS
        pushl   %ebp                    # callee-saved registers of the compiler's convention
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        movl    28(%esp), %ebp          # the RegisterSet (second argument)
        pushl   %ebp
        movl    4(%ebp), %ebx
        movl    8(%ebp), %ecx
        movl    12(%ebp), %edx
        movl    16(%ebp), %esi
        movl    20(%ebp), %edi
        movl    0(%ebp), %eax
        movw    30(%ebp), %es
        movw    28(%ebp), %ds
        movl    24(%ebp), %ebp          # last: EBP held the set (SS-relative, whatever DS is)
.endm

.macro STORE_REGISTERS
        pushfw
        pushl   %ebp
        movl    6(%esp), %ebp           # the RegisterSet again
        movl    %eax, 0(%ebp)
        movl    %ebx, 4(%ebp)
        movl    %ecx, 8(%ebp)
        movl    %edx, 12(%ebp)
        movl    %esi, 16(%ebp)
        movl    %edi, 20(%ebp)
        movw    %ds, 28(%ebp)
        movw    %es, 30(%ebp)
        popl    %eax
        movl    %eax, 24(%ebp)
        popw    %ax
        movw    %ax, 32(%ebp)
        popl    %ebp
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
.endm

# void MachineInterrupt(uint32_t number, RegisterSet* registers)
        .globl  MachineInterrupt
MachineInterrupt:
        movb    4(%esp), %al
        movb    %al, InterruptNumber
        jmp     1f                      # a jump after the patch empties the prefetch queue
1:
        LOAD_REGISTERS
        .byte   0xCD                    # int imm8
InterruptNumber:
        .byte   0
        STORE_REGISTERS
        retl

# void MachineFarCall(uint32_t entry_point, RegisterSet* registers): a 16-bit far call.
        .globl  MachineFarCall
MachineFarCall:
        movl    4(%esp), %eax
        movl    %eax, FarCallTarget
        LOAD_REGISTERS
        lcallw  *%cs:FarCallTarget
        STORE_REGISTERS
        retl

        .data
        .globl  DeviceErrorPlusOne
DeviceErrorPlusOne:
        .word   0
FarCallTarget:
        .long   0
        .section .note.GNU-stack, "", @progbits
