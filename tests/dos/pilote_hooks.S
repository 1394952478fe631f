# The driver's interrupt hooks, the XMS driver's face and its EXEC call. A hook saves the
# caller's registers into HookRegisters, moves to the driver's own stack and segment, runs
# HookCall (pilote.cpp), then returns to the caller with the registers and the zero and carry
# flags HookCall left, or passes the call on to the previous INT 16h handler when HookChain is
# set.

        .code16gcc
        .text

        .globl  Int16Hook
Int16Hook:
        movw    $0x16, %cs:HookKind
        jmp     HookCommon

        .globl  Int33Hook
Int33Hook:
        movw    $0x33, %cs:HookKind

HookCommon:
        movl    %eax, %cs:HookRegisters+0
        movl    %ebx, %cs:HookRegisters+4
        movl    %ecx, %cs:HookRegisters+8
        movl    %edx, %cs:HookRegisters+12
        movl    %esi, %cs:HookRegisters+16
        movl    %edi, %cs:HookRegisters+20
        movl    %ebp, %cs:HookRegisters+24
        movw    %ds, %cs:HookRegisters+28
        movw    %es, %cs:HookRegisters+30
        movw    %ss, %cs:CallerStackSegment
        movl    %esp, %cs:CallerStackPointer
        movw    %cs, %ax
        movw    %ax, %ss
        movl    $HookStackTop, %esp
        movw    %ax, %ds
        movw    %ax, %es
        cld
        movb    $0, HookChain
        pushl   $HookRegisters
        movzwl  HookKind, %eax
        pushl   %eax
        calll   HookCall
        addl    $8, %esp

        movw    CallerStackSegment, %ss
        movl    CallerStackPointer, %esp
        movw    %sp, %bp                # the caller's IRET frame: IP, CS, FLAGS
        movw    4(%bp), %ax
        andw    $0xFFBE, %ax
        movw    HookRegisters+32, %bx
        andw    $0x0041, %bx
        orw     %bx, %ax
        movw    %ax, 4(%bp)
        movl    HookRegisters+0, %eax
        movl    HookRegisters+4, %ebx
        movl    HookRegisters+8, %ecx
        movl    HookRegisters+12, %edx
        movl    HookRegisters+16, %esi
        movl    HookRegisters+20, %edi
        movl    HookRegisters+24, %ebp
        movw    HookRegisters+30, %es
        cmpb    $0, HookChain
        movw    %cs:HookRegisters+28, %ds
        jne     1f
        iretw
1:
        ljmpw   *%cs:PreviousInt16

# INT 2Fh: AX = 4310h gives XmsFace as the XMS driver's entry point; the rest goes on to the
# previous handler.
        .globl  Int2FHook
Int2FHook:
        cmpw    $0x4310, %ax
        je      1f
        ljmpw   *%cs:PreviousInt2F
1:
        movw    %cs, %bx
        movw    %bx, %es
        movw    $XmsFace, %bx
        iretw

# The XMS driver as the child sees it: each call is counted in XmsCallCounts by function (AH)
# and passed on to the real driver. With XmsShownVersion set, function 00h answers that version,
# and a version below 3.00 refuses 88h and 89h with AX = 0, BL = 80h, as an XMS 2.0 driver does.
XmsFace:
        pushw   %bx
        movzbw  %ah, %bx
        addw    %bx, %bx
        incw    %cs:XmsCallCounts(%bx)
        popw    %bx
        cmpw    $0, %cs:XmsShownVersion
        je      2f
        cmpb    $0x00, %ah
        je      3f
        cmpw    $0x0300, %cs:XmsShownVersion
        jae     2f
        cmpb    $0x88, %ah
        je      4f
        cmpb    $0x89, %ah
        je      4f
2:
        ljmpw   *%cs:RealXmsEntry
3:
        lcallw  *%cs:RealXmsEntry
        movw    %cs:XmsShownVersion, %ax
        lretw
4:
        xorw    %ax, %ax
        movb    $0x80, %bl
        lretw

# uint32_t ExecProgram(const char* path, const void* parameter_block): DOS function 4B00h;
# AX as DOS left it, bit 16 set when the carry flag was. Every register may come back changed.
        .globl  ExecProgram
ExecProgram:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    20(%esp), %edx
        movl    24(%esp), %ebx
        movw    %ss, %cs:ParentStackSegment
        movl    %esp, %cs:ParentStackPointer
        movw    $0x4B00, %ax
        int     $0x21
        movw    %cs:ParentStackSegment, %ss
        movl    %cs:ParentStackPointer, %esp
        movw    %cs, %cx
        movw    %cx, %ds
        movw    %cx, %es
        movzwl  %ax, %eax
        jnc     1f
        orl     $0x10000, %eax
1:
        cld
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .data
        .globl  HookRegisters, HookChain, PreviousInt16, PreviousInt2F
        .globl  RealXmsEntry, XmsShownVersion, XmsCallCounts
HookRegisters:
        .space  36
HookKind:
        .word   0
HookChain:
        .byte   0
        .balign 4
PreviousInt16:
        .long   0
PreviousInt2F:
        .long   0
RealXmsEntry:
        .long   0
XmsShownVersion:
        .word   0
XmsCallCounts:
        .space  512
CallerStackPointer:
        .long   0
CallerStackSegment:
        .word   0
ParentStackSegment:
        .word   0
ParentStackPointer:
        .long   0

        .bss
        .balign 16
HookStack:
        .space  4096
HookStackTop:

        .section .note.GNU-stack, "", @progbits
