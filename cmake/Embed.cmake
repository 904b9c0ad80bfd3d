# z9_embed(TARGET NAME FILE): compiles FILE into TARGET as z9::resources::NAME(), regenerated
# whenever the file changes.
function(z9_embed target name file)
    set(input "${PROJECT_SOURCE_DIR}/${file}")
    set(output "${CMAKE_BINARY_DIR}/generated/resource_${name}.cpp")
    add_custom_command(
        OUTPUT "${output}"
        COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DNAME=${name}
                -P "${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake"
        DEPENDS "${input}" "${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake"
        COMMENT "Embedding ${file}"
        VERBATIM)
    target_sources(${target} PRIVATE "${output}")
endfunction()
