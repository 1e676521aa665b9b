'use strict';
// The starter page's script: sends the "greet" command with the name typed into its form.

const { invoke } = window.__VELMORA__.core;

window.addEventListener('DOMContentLoaded', () => {
  const greetInput = document.querySelector('#greet-input');
  const greetMsg = document.querySelector('#greet-msg');
  const form = document.querySelector('#greet-form');
  // The page may carry no form at all; then there is nothing to wire.
  if (!form) {
    return;
  }
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    // Commands and their arguments are described in the shell's guide to commands.
    greetMsg.textContent = await invoke('greet', { name: greetInput.value });
  });
});
