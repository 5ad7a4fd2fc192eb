// The three IBIS-AMI entry points, exported with C linkage by each model library.
#ifndef AMI_ENTRYPOINTS_H
#define AMI_ENTRYPOINTS_H

#define AMI_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

AMI_EXPORT long AMI_Init(double* impulse_matrix, long row_size, long aggressors, double sample_interval,
                         double bit_time, char* AMI_parameters_in, char** AMI_parameters_out,
                         void** AMI_memory_handle, char** msg);

AMI_EXPORT long AMI_GetWave(double* wave, long wave_size, double* clock_times, char** AMI_parameters_out,
                            void* AMI_memory);

AMI_EXPORT long AMI_Close(void* AMI_memory);

#ifdef __cplusplus
}
#endif

#endif
