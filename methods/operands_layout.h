/* Where each field of MethodOperands lies, for the assembly loops that
   address it through one pointer: method.h static_asserts every offset
   against the struct. 32 lanes: four 512-bit vectors of eight. */
#ifndef METHODS_OPERANDS_LAYOUT_H
#define METHODS_OPERANDS_LAYOUT_H

#define METHOD_LANES 32
#define METHOD_A 0
#define METHOD_B 256
#define METHOD_M 512
#define METHOD_PREPARED_A 576
#define METHOD_PREPARED_B 832
#define METHOD_AUXILIARY 1088
#define METHOD_DOUBLE_A 1344
#define METHOD_DOUBLE_B 1600
#define METHOD_CONSTANT 1856
#define METHOD_DOUBLE_CONSTANT 1888
#define METHOD_R 1920
#define METHOD_DOUBLE_R 2176

#endif
