/* The .COM image: loaded at offset 100h of its segment, start-up code first. Uninitialised
   globals and the module state area follow the image and are zeroed by the start-up; the
   stack grows down from the top of the 64 KB segment. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_RESERVE = 0x2000;

SECTIONS
{
  . = 0x100;
  .text : { KEEP(*(.startup)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  /* Nothing may run before the entry: a global constructor is a link error. */
  .init_array : { *(.init_array .init_array.* .ctors .ctors.* .preinit_array) }
  ASSERT(SIZEOF(.init_array) == 0, "a global constructor or initialiser needs run-time code")
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*) *(COMMON)
    __start_feuilloir_state = .;
    *(feuilloir_state)
    __stop_feuilloir_state = .;
    . = ALIGN(2);
    __bss_end = .;
  }
  ASSERT(__bss_end + STACK_RESERVE <= 0xFFF0, "program, data and stack exceed the 64 KB segment")
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*) *(.dtors*) }
}
