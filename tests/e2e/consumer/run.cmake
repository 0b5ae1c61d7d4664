# Installs the built tree into a fresh prefix, builds the consumer project against it with
# find_package(whichmodel), and runs it and the installed tool on a sample model.
# Variables: BUILD_DIR, SOURCE_DIR, WORK_DIR, CXX, MAKE_SAMPLES, VERSION.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
                    ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed (${status}):\n${out}")
    endif()
    set(out "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(private header.h rows.h text.h)
    file(GLOB_RECURSE leaked ${prefix}/include/*/${private})
    if(leaked)
        message(FATAL_ERROR "a private header was installed: ${leaked}")
    endif()
endforeach()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/e2e/consumer -B ${WORK_DIR}/build
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)

run(${MAKE_SAMPLES} ${WORK_DIR}/samples)
run(${WORK_DIR}/build/consumer ${WORK_DIR}/samples/diffusion_models/flux1-dev.safetensors
    ${WORK_DIR}/samples/legacy/anything-v3.ckpt)
set(expected "whichmodel ${VERSION}\nread Flux Dev diffusion_model --vae ae.safetensors --clip_l clip_l.safetensors \
--t5xxl t5xxl_fp16.safetensors\nread Stable Diffusion 1.5 checkpoint\n")
if(NOT out STREQUAL expected)
    message(FATAL_ERROR "the consumer printed:\n${out}\nexpected:\n${expected}")
endif()
if(NOT EXISTS ${prefix}/share/whichmodel/whichmodel-lines.schema.json)
    message(FATAL_ERROR "the schema of the JSON lines was not installed")
endif()
run(${prefix}/bin/whichmodel --version)
if(NOT out MATCHES "^whichmodel [0-9]+\\.[0-9]+\\.[0-9]+\n$")
    message(FATAL_ERROR "the installed tool printed: ${out}")
endif()
