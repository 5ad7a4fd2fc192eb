/* Placeholder until this unit lands. */
typedef int s_placeholder_t;
