<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>Velmora 游戏大厅</title>
<style>
  body { font-family: sans-serif; background: #1d2230; color: #e8e8ee; margin: 0; }
  header { background: #2c3550; padding: 12px 20px; font-size: 20px; }
  main { padding: 20px; display: grid; gap: 14px; max-width: 760px; }
  a, button { color: #ffd479; font-size: 16px; }
  button { background: #3a4566; border: 1px solid #ffd479; border-radius: 4px; padding: 4px 12px; }
  .card { background: #262d42; border-radius: 8px; padding: 14px; }
</style>
<script src="/load_beacon.js"></script>
</head>
<body>
<header>Velmora 游戏大厅 (demo portal)</header>
<main>
  <div class="card">
    <h3>游戏 (marked links open windows of their own)</h3>
    <a id="game-link" href="/game.php?id=1" data-open="velmora_app" data-title="星海战记"
       data-width="1000" data-height="700">星海战记</a>
    &nbsp;
    <a id="game-link-default" href="/game.php?id=2" data-open="velmora_app">默认尺寸的游戏</a>
  </div>
  <div class="card">
    <h3>弹出窗口 (window.open)</h3>
    <button id="popup" onclick="window.open('/popup.php', '', 'width=640,height=480')">打开弹窗</button>
    <button id="login" onclick="window.open('http://localhost:8001/login/qqcallback?code=demo')">QQ 登录</button>
  </div>
  <div class="card">
    <h3>客户端模式</h3>
    <a id="client-mode" href="/game.php?id=3&amp;is_client=1">客户端模式页面</a>
    &nbsp; <a id="frames" href="/frames.php">带顶部框架的页面</a>
  </div>
  <div class="card">
    <h3>本地命令</h3>
    <button id="greet">greet</button> <span id="greeting"></span>
    <p><a id="external" href="https://www.velmora.example/news" target="_blank">外部新闻 (target=_blank)</a></p>
    <p><a id="next" href="/next.php">下一页</a></p>
  </div>
</main>
<script>
  document.getElementById('greet').addEventListener('click', async () => {
    const api = window.__VELMORA__;
    const out = document.getElementById('greeting');
    if (!api) { out.textContent = 'no page API here'; return; }
    try { out.textContent = await api.core.invoke('greet', { name: '玩家' }); }
    catch (e) { out.textContent = 'error: ' + e; }
  });
</script>
</body>
</html>
